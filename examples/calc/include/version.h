/*
 * Holds calc's version as a string literal, guarded against repeated inclusion.
 */
#ifndef CALC_VERSION_H
#define CALC_VERSION_H

#define CALC_VERSION "1.0"

#endif
