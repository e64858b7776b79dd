#pragma once

#include "app/UserDialogs.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace kelvara {

// The text of an "Application Error" report: the description, CR LF, the
// handler's location text (ending in a blank), "at line " and the step's
// number, two CRs, then the support line.
QString ApplicationErrorText(const QString& location, int line, const QString& description);

void ReportApplicationError(UserDialogs& dialogs, const QString& location, int line,
                            const QString& description);

// A failure raised by our own steps (a text that is no number, a file that
// cannot be read ...). Library failures arrive as other std::exceptions;
// all of them end up in the same report.
class StepFailure : public std::runtime_error {
public:
    explicit StepFailure(const QString& description);
};

// Runs a handler's numbered steps, each guarded: a step that fails is
// reported with the handler's location text and the step's number, and
// the handler goes on with the next step. A test whose evaluation fails
// counts as passed, so the steps it guards still run.
class GuardedSteps {
public:
    GuardedSteps(UserDialogs& dialogs, QString location);

    // Runs one step; returns false when it failed (and was reported).
    bool step(int line, const std::function<void()>& action);

    // Evaluates a test; a failure is reported and counts as true.
    bool test(int line, const std::function<bool()>& condition);

    const QString& location() const { return m_location; }
    UserDialogs& dialogs() { return m_dialogs; }

private:
    UserDialogs& m_dialogs;
    QString m_location;
};

// Location texts of the guarded handlers.
QString FormLocation(const QString& handlerName);

} // namespace kelvara
