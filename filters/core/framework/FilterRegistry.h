#pragma once
// The built-in filters by id: the 22 descriptors in the fixed order of the
// filter table (category, then kind = position + 1), so that whoever runs a
// filter from its id and settings (the editor, the remote control, the
// recorder, the racks, the track processor) finds it here, never through a
// window or a translated name.

#include <QString>

#include <memory>

class TFilterDescriptor;
class TRealTimeProcessor;

int FilterDescriptorCount();
// Index 0..21 in table order; the kind of a filter is its index + 1.
const TFilterDescriptor &FilterDescriptorAt(int Index);
// The descriptor of Id (compared ignoring case, as ids are looked up as
// text keys); null for an unknown id.
const TFilterDescriptor *FindFilterDescriptor(const QString &Id);
// The table index of Id, or -1.
int FilterDescriptorIndex(const QString &Id);
// The real-time processor of built-in filter Id with the settings its
// window would load (its section or the profile that names), at Frequency
// and Stereo; null for an unknown id or a filter that only runs offline.
std::unique_ptr<TRealTimeProcessor> NewRealTimeFilter(const QString &Id, int Frequency, bool Stereo);
// The same for any descriptor (a plug-in's too): its stored settings, or
// null when it only runs offline.
std::unique_ptr<TRealTimeProcessor> NewStoredRealTime(const TFilterDescriptor &Descriptor, int Frequency, bool Stereo);
