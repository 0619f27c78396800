#pragma once
// The built-in filters by id: the 22 descriptors in the fixed order of the
// filter table (category, then kind = position + 1), so that whoever runs a
// filter from its id and settings (the editor, the remote control, the
// recorder, the racks, the track processor) finds it here, never through a
// window or a translated name. Each filter's row also says where else it is
// known: the remote control's words for it, its effects rack place, its
// place in the recorder's filter list and whether it has a window; the
// lists of those users are read from here.

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class TFilterDescriptor;
class TRealTimeProcessor;

int FilterDescriptorCount();
// Index 0..21 in table order; the kind of a filter is its index + 1.
const TFilterDescriptor &FilterDescriptorAt(int Index);

// Where a built-in filter is used besides its own offline run; -1 and null
// mean "not there".
struct TFilterUses {
    // The word EDIT PROCESS FILTER names it by.
    const char *ProcessWord;
    // The words EFFECT switches it by in the effects rack, null-padded, and
    // its place in the order EFFECT 0 switches the effects off.
    std::array<const char *, 3> EffectWords;
    int EffectPlace;
    // Its place in the effects rack (TEffectsChain's order).
    int RackPlace;
    // Its place in the recorder's filter list: it runs over recorded blocks.
    int RecorderPlace;
    // It has a window of its own (the filter list opens it).
    bool HasWindow;
};
const TFilterUses &FilterUsesAt(int Index);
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

// The id of the filter EDIT PROCESS FILTER's Word names, or EFFECT's Word
// (exact words); empty for none.
QString FilterIdOfProcessWord(const QString &Word);
QString FilterIdOfEffectWord(const QString &Word);
// The filters the recorder can run, in the order its filter list shows them.
QStringList RecorderFilterIds();
// The filters EFFECT switches, in the order EFFECT 0 switches them off.
QStringList RemoteEffectIds();
// The filter of effects rack place Place (empty for none), and the place of
// filter Id (exact id; -1 for a filter the rack does not run).
QString RackPlaceFilterId(int Place);
int FilterRackPlace(const QString &Id);
