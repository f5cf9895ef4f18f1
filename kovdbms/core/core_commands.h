// The core's own dot commands, one function each; their table is in dot_commands.cpp.
#pragma once

#include "core/session.h"

#include <string>
#include <vector>

namespace kovsql {

// catalog_commands.cpp: the catalog through the back end.
bool TablesCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
bool SchemaCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
bool IndexesCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
// display_commands.cpp: how results show.
bool RowsCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
bool ModeCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
bool NullValueCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
bool TimerCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
// file_commands.cpp: scripts in, results out.
bool ReadCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
bool OnceCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
// open_command.cpp: another database in place of the open one.
bool OpenCommand(Session &s, const std::vector<std::string> &words, Tally &tally);

} // namespace kovsql
