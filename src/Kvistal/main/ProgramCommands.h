#pragma once
// Kvistal's own command-line answers: --help and --version. They print and end before any
// window or application object is made.

// True when the first argument asks for the help text or the version.
bool IsInfoCommand(int argc, char *argv[]);
// Prints it on standard output; 0.
int InfoCommand(int argc, char *argv[]);
