/*
 * Answers a job's questions at once when nobody is there, leaving First and Last as they were
 * passed.
 */
#include "filters/core/framework/FilterJobPrompt.h"

#include "filters/core/restoration/ClickFilterEngine.h"

TFilterJobPrompt::~TFilterJobPrompt() = default;

TClickAnswer TAbsentUserPrompt::AskClick(const TClickEvent &Event)
{
    (void)Event;
    return TClickAnswer::All;
}

bool TAbsentUserPrompt::AskNoiseProfile(int32_t &First, int32_t &Last)
{
    (void)First;
    (void)Last;
    return true;
}
