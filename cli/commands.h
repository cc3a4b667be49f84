// Subcommands of tslink-cli. Each gets argv with argv[0] = its own name,
// parses it with a CommandLine (cli/CommandLine.h) and returns the exit
// status. A new command is one more cmd_<name>.cpp and one row in main.cpp.
#pragma once

int CmdList(int argc, char** argv);
int CmdPolar(int argc, char** argv);
int CmdReduce(int argc, char** argv);
int CmdExport(int argc, char** argv);
int CmdImport(int argc, char** argv);
int CmdDownload(int argc, char** argv);
int CmdUpload(int argc, char** argv);
int CmdRecover(int argc, char** argv);
int CmdCapture(int argc, char** argv);
int CmdUpdate(int argc, char** argv);
