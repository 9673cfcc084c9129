// The body of the EULA start-up step: the agreement gate.
//
// With "IAgreeToEULAVersion" at the current version (4) or later, the step
// completes at once. Otherwise it shows the agreement dialog and stays
// running; accepting completes the step and then stores 4. A dialog closed
// without accepting leaves the step running for good. When 4 cannot be
// stored, the log and an "Error" notification say so; the settings file
// keeps what it held, and the dialog comes back at the next start.
#pragma once

class EULADialog;
class InitStep;
class Platform;

// Runs on a pool thread; touches the dialog only through queued calls and
// connections that fire on the GUI thread.
bool eula_step(InitStep* step, EULADialog& dialog, Platform& platform);
