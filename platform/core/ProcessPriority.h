#pragma once
// Process priority classes over the scheduler's nice values. Raising the
// priority (a lower nice value) needs privileges the system may refuse; a
// normal user who lowered it may not be allowed to raise it again.

namespace kls {

enum class PriorityClass { Idle, Normal, High, Realtime };

// The nice value that stands for a class: 19, 0, -10, -20.
int niceOfClass(PriorityClass c);
// The class a nice value falls in: 10 and above idle, -5 to 9 normal,
// -15 to -6 high, below -15 realtime.
PriorityClass classOfNice(int nice);

// The class of the calling thread's nice value (the main thread's is the
// program's: threads started later inherit it).
PriorityClass processPriorityClass();
// Sets the nice value of the class; false when the system refused.
bool setProcessPriorityClass(PriorityClass c);

} // namespace kls
