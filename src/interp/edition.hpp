// Which edition of the interpreter is being compiled. Every interpreter
// source is compiled once per edition with VELMOR_EDITION naming it; the
// full edition is velmor's, the core and beta editions are the reduced
// Windows console interpreters.
#pragma once

#define VELMOR_EDITION_FULL 1
#define VELMOR_EDITION_CORE 2
#define VELMOR_EDITION_BETA 3

#ifndef VELMOR_EDITION
#define VELMOR_EDITION VELMOR_EDITION_FULL
#endif

#if VELMOR_EDITION != VELMOR_EDITION_FULL && VELMOR_EDITION != VELMOR_EDITION_CORE && \
    VELMOR_EDITION != VELMOR_EDITION_BETA
#error "VELMOR_EDITION names no edition"
#endif
