// Subcommands of tslink-cli. Each gets argv with argv[0] = its own name.
#pragma once

#include <string>

int CmdList(int argc, char** argv);
int CmdPolar(int argc, char** argv);
int CmdExport(int argc, char** argv);
int CmdImport(int argc, char** argv);
int CmdDownload(int argc, char** argv);
int CmdUpload(int argc, char** argv);

// The usage line of a command, for messages.
const char* CommandUsage(const char* name);

// Prints "tslink-cli CMD: message" and the command's usage on stderr;
// returns exit status 2.
int UsageError(const char* command, const std::string& message);
