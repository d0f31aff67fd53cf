#pragma once
// Kvistal --print-tree FILE.pdf: the family tree printed to a PDF file without a window, in
// the drawing of "Printa ut trädet", so the printout can be scripted and timed.

// True when the arguments ask for the printout.
bool IsPrintTreeCommand(int argc, char *argv[]);
// Runs it on the family of the family folder: exit code 0 when the file was written, 1 with
// the reason on standard error when not, 2 for a wrong command line.
int PrintTreeCommand(int argc, char *argv[]);
