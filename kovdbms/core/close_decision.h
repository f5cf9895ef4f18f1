// The close of the database at the console's close: unsaved changes in a file are offered for saving
// before they would be discarded.
#pragma once

#include "core/session.h"

#include <functional>
#include <string>

namespace kovsql {

// What the engine asks and says at close when changes are unsaved, in the console's code page: the
// face gives message boxes, a test its answers.
struct CloseQuestions {
    // Windows is ending the session: nothing is asked and the changes are discarded.
    bool sessionEnding = false;
    // "Save the changes to FILE before closing?", naming how many statements' changes: true for Yes,
    // false for No.
    std::function<bool(const std::string &question)> askSave;
    // The save failed (the text says why) and the changes are still there: true to try again, false to
    // close without them.
    std::function<bool(const std::string &question)> askRetry;
    // The save failed and the database has given the changes up by itself: what was lost and why.
    std::function<void(const std::string &news)> tell;
};

// What a box says when the changes to the file could not be saved (why) and the database gave them
// up by itself (UTF-8): "The changes to FILE could not be saved: database or disk is full. SQLite
// rolled back the unsaved changes: 1 statement's changes are lost."
std::string SaveLostText(const std::string &file, const std::string &database, const std::string &why,
                         int unsaved);

// Closes the database as the console's close does: unsaved changes in a file are first offered for
// saving; what happens is written as a line before it happens, once. False only when it cannot be
// closed.
bool CloseDatabase(Session &s, const CloseQuestions &questions);

} // namespace kovsql
