/*
 * Hands the command line to RunProgram and returns its exit code.
 */
#include "shell/Application.h"

int main(int argc, char** argv) { return mendora::RunProgram(argc, argv); }
