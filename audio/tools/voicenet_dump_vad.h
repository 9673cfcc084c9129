/* The --vad mode of voicenet_dump: the network as the voice detector
 * drives it. */
#ifndef VOICENET_DUMP_VAD_H
#define VOICENET_DUMP_VAD_H

/* argv[0] is "--vad"; returns the program's exit status. */
int voicenet_dump_vad(int argc, char** argv);

#endif
