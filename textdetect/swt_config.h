// The built-in parameter block of the detector.
#ifndef SWT_CONFIG_H
#define SWT_CONFIG_H

#include "swt.h"

// The defaults that a NULL block selects; read-only, padding zero.
extern const swt_config swt_default_config;

#endif
