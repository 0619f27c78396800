#pragma once
// The built-in filters by id: the 22 descriptors in the fixed order of the
// filter table (category, then kind = position + 1), so that whoever runs a
// filter from its id and settings (the editor, the remote control, the
// recorder, the racks, the track processor) finds it here, never through a
// window or a translated name.

#include <QString>

class TFilterDescriptor;

int FilterDescriptorCount();
// Index 0..21 in table order; the kind of a filter is its index + 1.
const TFilterDescriptor &FilterDescriptorAt(int Index);
// The descriptor of Id (compared ignoring case, as ids are looked up as
// text keys); null for an unknown id.
const TFilterDescriptor *FindFilterDescriptor(const QString &Id);
// The table index of Id, or -1.
int FilterDescriptorIndex(const QString &Id);
