#pragma once
// The lookup window for the batch file pages: they cannot reach the track
// processor's windows themselves, so the track processor lends them its
// lookup window while it lives.

#include <functional>

class QObject;
class TKlsTrkProCDDBForm;
struct TBatchLookupRequest;
struct TBatchLookupResult;

// The batch pages' title import goes through the lookup window from now on.
void InstallBatchLookupLink();

// Shows the lookup window as Request asks (OnShown runs once it shows, for
// callers that answer it themselves) and takes its answer on OK.
bool RunBatchLookupForm(QObject *Owner, const TBatchLookupRequest &Request, TBatchLookupResult &Result,
                        const std::function<void(TKlsTrkProCDDBForm &Form)> &OnShown = {});
