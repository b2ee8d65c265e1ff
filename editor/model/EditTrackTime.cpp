// CEditTrack: inserting and removing time over events and break points, shifting and
// trimming the break-point lists, and the dynamics curve made from the dynamics icons.
#include <algorithm>

#include "editor/model/EditTrack.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/midi/KXOutBreakPoint.h"

int CEditTrack::EditTime(uint32_t clock, uint32_t ticks, bool insert)
{
    if (!ItemsMatchStream()) {
        return 0;
    }
    CCsqEvent view;
    CStreamBuffer* stream = m_sequence->GetEventBuffer();
    if (!view.Attach(m_sequence) || !stream) {
        return 0;
    }
    // The stream drops inserted time that would carry it past the last clock.
    const uint32_t inserted = insert ? std::min(ticks, kMaxClock - stream->GetStreamLength()) : 0;
    if (!(insert ? view.InsertTime(clock, ticks) : view.RemoveTime(clock, ticks))) {
        return 0;
    }
    // The items, in step with their events, move as the events did.
    for (POSITION pos = m_items.GetHeadPosition(); pos; pos = CEditItemList::Next(pos)) {
        const uint32_t at = pos->GetClock();
        if (at >= clock) {
            pos->SetClock(insert ? at + inserted : at - clock >= ticks ? at - ticks : clock);
        }
    }
    UpdateItemAttributes(kItemNote);
    UpdateItemAttributes(kItemIcon);
    ForEachList([&](CBreakPointList& list, int) {
        for (tagBreakPoint& p : list) {
            if (p.clock < clock) {
                continue;
            }
            if (insert) {
                p.clock = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{p.clock} + ticks, kMaxClock));
            } else {
                // Points inside the removed span gather at the clock; the caller removes them
                // first when it wants them gone.
                p.clock = p.clock - clock >= ticks ? p.clock - ticks : clock;
            }
        }
    });
    UpdateLength();
    return 1;
}

int CEditTrack::ShiftBreakPoints(int32_t delta)
{
    ForEachList([&](CBreakPointList& list, int) {
        for (tagBreakPoint& p : list) {
            p.clock = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{p.clock} + delta, 0, kMaxClock));
        }
    });
    UpdateLength();
    return 1;
}

int CEditTrack::RemoveBreakPoints(int32_t from, int32_t to)
{
    ForEachList([&](CBreakPointList& list, int) {
        list.remove_if([&](const tagBreakPoint& p) {
            const int32_t clock = static_cast<int32_t>(p.clock);
            return to != 0 ? from < clock && clock < to : clock > from;
        });
    });
    UpdateLength();
    return 1;
}

uint32_t CEditTrack::GetFirstBreakPointClock()
{
    bool any = false;
    uint32_t first = 0;
    ForEachList([&](CBreakPointList& list, int) {
        if (!list.empty() && (!any || list.front().clock < first)) {
            first = list.front().clock;
            any = true;
        }
    });
    return first;
}

int CEditTrack::BuildDynamicsFromIcons(CBreakPointList* list)
{
    return BuildDynamicsFromIcons(list, -1);
}

int CEditTrack::BuildDynamicsFromIcons(CBreakPointList* list, int resolution)
{
    if (!list) {
        return 0;
    }
    list->clear();
    int previous = 72;  // the dynamics in force before the first icon
    std::vector<tagBreakPoint> points;
    for (POSITION pos = GetFirstIconPosition(); pos;) {
        const CEditIconItem* item = GetNextIcon(pos);
        const auto* icon = dynamic_cast<const CIconDynamics*>(item->GetIconObject());
        if (!icon) {
            continue;
        }
        if (icon->GetArticulation() == kDynamicsMark) {
            list->push_back({item->GetClock(), static_cast<int16_t>(icon->GetStartDynamics()), 0});
            previous = icon->GetStartDynamics();
            continue;
        }
        if (resolution == -1) {
            // The icon's own points.
            points.clear();
            icon->NormalizeBreakPointArray(item->GetClock(), points, previous);
            for (tagBreakPoint p : points) {
                p.flags = 0;
                list->push_back(p);
            }
        } else {
            // Sampled as the engine stream samples it; the sampling fills a list of its own,
            // which follows what the earlier icons gave.
            CxKXOutDynamics out;
            CBreakPointList sampled;
            out.AttachObject(icon, item->GetClock(), previous);
            out.OutputParamLinear(&sampled, resolution);
            list->splice(list->end(), sampled);
        }
        if (!list->empty()) {
            previous = list->back().value;
        }
    }
    return 1;
}
