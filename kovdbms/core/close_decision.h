// The close of the database at the console's close: unsaved changes in a file are offered for saving
// before they would be discarded.
#pragma once

#include "core/session.h"

#include <functional>
#include <string>

namespace kovsql {

// What the engine asks at close when changes are unsaved, in the console's code page: the face gives
// message boxes, a test its answers.
struct CloseQuestions {
    // Windows is ending the session: nothing is asked and the changes are discarded.
    bool sessionEnding = false;
    // "Save the changes to FILE before closing?": true for Yes.
    std::function<bool(const std::string &question)> askSave;
    // The save failed (the text says why): true for Retry, false for Cancel (discard).
    std::function<bool(const std::string &why)> askRetry;
};

// Closes the database as the console's close does: unsaved changes in a file are first offered for
// saving; what happens is written as a line before it happens. False only when it cannot be closed.
bool CloseDatabase(Session &s, const CloseQuestions &questions);

} // namespace kovsql
