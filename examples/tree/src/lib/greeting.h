/*
 * Declares an inline function that returns one fixed greeting text.
 */
#ifndef GREETING_H
#define GREETING_H

static inline const char* greeting(void) { return "hello from the sample tree"; }

#endif
