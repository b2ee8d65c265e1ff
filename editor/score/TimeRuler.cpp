// Set-up, conversions, geometry, markers, hit testing and the cursor of the time ruler.
#include "editor/score/TimeRuler.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "editor/controls/PointFont.h"
#include "editor/score/MasterEventList.h"
#include "editor/score/RulerPictures.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/ScoreHost.h"
#include "editor/score/TimeRulerOwner.h"
#include "platform/MessageBox.h"
#include "seqlib/model/SequenceObject.h"

namespace {

// Measures past this are not cached per measure (a song ends 999 measures after its top).
constexpr int32_t kMaxCachedMeasure = 0x10000;

}  // namespace

CTimeRuler::CTimeRuler() = default;

CTimeRuler::~CTimeRuler()
{
    // m_geometry owns its entries through unique_ptr, so clearing the caches releases every
    // geometry record.
    FreeGeometryCache();
}

// Returns 0 when the grid or the geometry cache cannot be built. Each step depends on the one
// before it: the cache reads signatures from the grid, and the song range reads the pre-measure
// count.
int CTimeRuler::Create(ITimeRulerOwner* owner)
{
    m_owner = owner;
    m_font = PointFont(80, QStringLiteral("Arial"));
    m_font.setStyleStrategy(QFont::NoAntialias);  // crisp small texts in their exact colours
    const QFontMetrics metrics(m_font);
    // These widths size the ruler's hit rectangles. The tempo sample sets the tempo selection
    // width, and the "000/00" width divided by its 6 characters gives the per-character width used
    // in ItemTextRect.
    m_tempoTextSize = metrics.size(0, QStringLiteral("000.00"));
    m_signatureTextSize = metrics.size(0, QStringLiteral("000/00"));
    m_markerImages = RulerMarkerImages();
    m_preMeasures = 4;
    m_gridTicks = owner != nullptr && owner->GridTicksEnabled();
    if (!m_grid.Create()) {
        return 0;
    }
    FreeGeometryCache();
    if (!BuildGeometryCache()) {
        return 0;
    }
    RecalcSongRange();
    return 1;
}

void CTimeRuler::SetServices(IPlaybackHost* playback, IScoreDialogs* dialogs, ISkinSource* skin)
{
    m_playback = playback;
    m_dialogs = dialogs;
    m_skin = skin;
}

// Positions, the time map and the cache are reset before the grid update. If the update fails, 0
// is returned with the new master kept but no time map or geometry built.
int CTimeRuler::SetSequence(CMasterTrack* master, CUndoManager* undo)
{
    FreeGeometryCache();
    m_timeMap.clear();
    m_scrollPos = 0;
    m_cursorClock = 0;
    m_seekClock = 0;
    m_master = master;
    m_undo = undo;
    // The grid must take the new master's signatures first, because BuildGeometryCache and
    // RecalcSongRange read them from the grid.
    if (!m_grid.Update(master)) {
        return 0;
    }
    RebuildTimeMap();
    const int built = BuildGeometryCache();
    RecalcSongRange();
    return built;
}

// Does the same as SetSequence for the current master; with resetPositions false, the scroll,
// cursor and seek clocks survive the rebuild.
int CTimeRuler::Refresh(bool resetPositions)
{
    FreeGeometryCache();
    if (resetPositions) {
        m_scrollPos = 0;
        m_cursorClock = 0;
        m_seekClock = 0;
    }
    if (!m_grid.Update(m_master)) {
        return 0;
    }
    RebuildTimeMap();
    const int built = BuildGeometryCache();
    RecalcSongRange();
    return built;
}

int CTimeRuler::SetPreMeasures(int preMeasures)
{
    // A negative count becomes 0. The per-measure cache is indexed by absolute measure, so it
    // stays valid and only the song range needs recomputing.
    m_preMeasures = std::max(0, preMeasures);
    RecalcSongRange();
    return 1;
}

// The three lanes are stacked, each starting where the one above ends, all with the same left edge
// and width; a negative width becomes 0.
int CTimeRuler::SetLayout(const QRect& rect)
{
    const int left = rect.left();
    const int width = std::max(0, rect.width());
    m_measureLane = QRect(left, rect.top(), width, kMeasureLaneHeight);
    m_tempoLane = QRect(left, Bottom(m_measureLane), width, kTempoLaneHeight);
    m_signatureLane = QRect(left, Bottom(m_tempoLane), width, kSignatureLaneHeight);
    return 1;
}

QRect CTimeRuler::GetRect() const
{
    return QRect(m_measureLane.left(), m_measureLane.top(), m_measureLane.width(), kHeight);
}

int CTimeRuler::SetGridResolution(const tagGridResolution* resolution)
{
    // Grid step widths and grid clocks in every geometry record depend on the resolution, so all
    // records are rebuilt.
    m_grid.SetGridResolution(resolution);
    FreeGeometryCache();
    return BuildGeometryCache();
}

int CTimeRuler::SetTool(int tool)
{
    // A tool outside kArrow..kEraser is rejected, and the previous tool stays.
    if (tool < kArrow || tool > kEraser) {
        return 0;
    }
    m_tool = tool;
    return 1;
}

void CTimeRuler::ShowGridTicks(bool show, bool repaint)
{
    m_gridTicks = show;
    if (repaint) {
        Invalidate();
    }
}

// ---- caches

void CTimeRuler::FreeGeometryCache()
{
    // The two caches must be cleared together, because m_measureGeometry holds raw pointers into
    // the records owned by m_geometry.
    m_geometry.clear();
    m_measureGeometry.clear();
}

// Records are keyed by the signature's 16-bit word and built on the first request. For example,
// measureWidth 200 with numerator 4 gives beatWidth 50 (numerator 3 truncates to 66). measureWidth
// 200, gridClocks 120 and measureClocks 1920 give gridStepWidth 12.5. A numerator of 0 treats the
// whole measure as one beat.
const tagMeasureGeometry* CTimeRuler::GeometryOf(tagTimeSignature sig) const
{
    const auto word = static_cast<uint16_t>(SignatureWord(sig));
    auto found = m_geometry.find(word);
    if (found != m_geometry.end()) {
        return found->second.get();
    }
    auto g = std::make_unique<tagMeasureGeometry>();
    tagGridResolution res{};
    m_grid.GetGridResolution(&res);
    g->timeSignature = word;
    g->measureClocks = CSequenceObject::MeasureLength(sig);
    g->measureWidth = static_cast<uint32_t>(std::max(0, m_grid.ClockToScreen(static_cast<int32_t>(g->measureClocks))));
    g->beatWidth = sig.numerator ? g->measureWidth / sig.numerator : g->measureWidth;
    g->beatClocks = sig.numerator ? g->measureClocks / sig.numerator : g->measureClocks;
    g->gridClocks = std::max<uint32_t>(1, res.gridResolution);
    // A grid coarser than the measure gives a step wider than the measure, never a division by 0.
    g->gridStepWidth = static_cast<float>(double(g->measureWidth) * g->gridClocks / g->measureClocks);
    const tagMeasureGeometry* made = g.get();
    m_geometry.emplace(word, std::move(g));
    return made;
}

int CTimeRuler::BuildGeometryCache()
{
    // Builds a record up front for each signature in the map; any failure makes the whole build
    // fail.
    for (const tagTimeSignatureMap& e : m_grid.GetTimeSignatureMap()) {
        if (!GeometryOf(e.timeSignature)) {
            return 0;
        }
    }
    return 1;
}

const tagMeasureGeometry* CTimeRuler::GetAbsoluteMeasureGeometry(int32_t measure) const
{
    // Measures here are absolute, with the pre-measures included; a negative measure is clamped to
    // 0.
    measure = std::max(0, measure);
    if (measure >= kMaxCachedMeasure) {
        return GeometryOf(m_grid.GetTimeSignature(measure));
    }
    // Below kMaxCachedMeasure, the vector grows on demand, filled with nulls, and keeps each
    // measure's record pointer, which skips the signature lookup the next time.
    if (static_cast<size_t>(measure) < m_measureGeometry.size() && m_measureGeometry[measure]) {
        return m_measureGeometry[measure];
    }
    const tagMeasureGeometry* g = GeometryOf(m_grid.GetTimeSignature(measure));
    if (static_cast<size_t>(measure) >= m_measureGeometry.size()) {
        m_measureGeometry.resize(static_cast<size_t>(measure) + 1, nullptr);
    }
    m_measureGeometry[measure] = g;
    return g;
}

const tagMeasureGeometry* CTimeRuler::GetMeasureGeometry(int32_t measure) const
{
    // Converts a song measure to an absolute one: with 4 pre-measures, song measure 0 is absolute
    // measure 4.
    return GetAbsoluteMeasureGeometry(measure + m_preMeasures);
}

void CTimeRuler::RecalcSongRange()
{
    // The song top is the start of the first measure after the pre-measures, and the song end is
    // kSongMeasures measures later.
    m_songTop = m_grid.SongPositionToClock(m_preMeasures, 0, 0);
    m_songEnd = m_grid.SongPositionToClock(m_preMeasures + kSongMeasures, 0, 0);
}

void CTimeRuler::RebuildTimeMap()
{
    m_timeMap.clear();
    if (m_master) {
        // Without a master the map stays empty, so GetTempoAt returns the default tempo and
        // reports index 0.
        m_master->GetSequenceTimeMap(m_timeMap);
    }
}

// ---- conversions

int32_t CTimeRuler::ScreenToClock(int32_t x, int32_t* rest, bool snap) const
{
    const int32_t clock = m_grid.ScreenToClock(x, rest);
    // Negative clocks are returned unsnapped, because SnapClock works on unsigned values.
    if (!snap || clock < 0) {
        return clock;
    }
    return static_cast<int32_t>(SnapClock(static_cast<uint32_t>(clock)));
}

uint32_t CTimeRuler::SnapClock(uint32_t clock) const
{
    tagGridResolution res{};
    m_grid.GetGridResolution(&res);
    const uint32_t grid = std::max<uint32_t>(1, res.gridResolution);
    const uint32_t r = clock % grid;
    if (r == 0) {
        return clock;
    }
    // Rounds to the nearest grid line, with halves going up. With grid 480, clock 1000 (r 40)
    // gives 960 and clock 1200 (r 240) gives 1440. With an odd grid of 5, r 3 rounds up and r 2
    // rounds down.
    return r >= (grid + 1) / 2 ? clock - r + grid : clock - r;
}

int32_t CTimeRuler::PointInMeasure(int32_t x, int32_t* offset) const
{
    // Measures inside the pre-measures come out negative: absolute measure 2 with 4 pre-measures
    // gives -2.
    return m_grid.PointInMeasure(x, offset) - m_preMeasures;
}

void CTimeRuler::ClockToSongPosition(uint32_t clock, tagSongPosition& position) const
{
    m_grid.ClockToSongPosition(clock, position);
    position.measure -= m_preMeasures;
}

int32_t CTimeRuler::MeasureOfClock(uint32_t clock) const
{
    tagSongPosition p{};
    ClockToSongPosition(clock, p);
    return p.measure;
}

uint32_t CTimeRuler::SongPositionToClock(int32_t measure, int32_t beat, int32_t tick) const
{
    return m_grid.SongPositionToClock(measure + m_preMeasures, beat, tick);
}

uint32_t CTimeRuler::SongPositionToClock(const tagSongPosition* position) const
{
    // A null position gives clock 0.
    return position ? SongPositionToClock(position->measure, position->beat, position->tick) : 0;
}

tagTimeSignature CTimeRuler::GetTimeSignature(int32_t measure) const
{
    return m_grid.GetTimeSignature(measure + m_preMeasures);
}

// Returns the tempo of the last entry starting at or before clock. The index is the first entry
// starting at or after clock, or the map size if there is none. With entries at 0 and 1920: clock
// 1000 gives the first tempo and index 1, clock 1920 gives the second tempo and index 1, and clock
// 3000 gives the second tempo and index 2.
uint32_t CTimeRuler::GetTempoAt(uint32_t clock, int* index) const
{
    uint32_t tempo = CMasterTrack::kDefaultTempo;
    int first = static_cast<int>(m_timeMap.size());
    for (size_t i = 0; i < m_timeMap.size(); ++i) {
        if (m_timeMap[i].startClock <= clock) {
            tempo = m_timeMap[i].tempo;
        }
        if (m_timeMap[i].startClock >= clock) {
            first = static_cast<int>(i);
            break;
        }
    }
    if (first < static_cast<int>(m_timeMap.size()) && m_timeMap[first].startClock == clock) {
        tempo = m_timeMap[first].tempo;
    }
    if (index) {
        *index = first;
    }
    return tempo;
}

uint32_t CTimeRuler::ClockToMilliseconds(uint32_t clock, int* hint) const
{
    // The hint is the search's starting index and gets back whatever the search leaves in it, so
    // consecutive calls can share it; a null hint starts each search at 0.
    int h = hint ? *hint : 0;
    const uint32_t ms = CMasterTrack::SearchTimePosition(clock, m_timeMap, h);
    if (hint) *hint = h;
    return ms;
}

uint32_t CTimeRuler::MillisecondsToClock(uint32_t ms, int* hint) const
{
    int h = hint ? *hint : 0;
    const uint32_t clock = CMasterTrack::SearchTickPosition(ms, m_timeMap, h);
    if (hint) *hint = h;
    return clock;
}

// Snaps to the nearest grid line inside the measure when the grid is finer than the measure;
// otherwise it snaps to the nearer measure start. For example, measureClocks 1920, grid 480 and
// offset 1000 give (240+1000)/480*480 = 960, which is half the measure width past the measure's x.
// The result is capped at the measure's end.
int32_t CTimeRuler::SnapScreenPosition(int32_t x) const
{
    if (x < 0) {
        return 0;
    }
    const int32_t clock = m_grid.ScreenToClock(x);
    tagSongPosition p{};
    m_grid.ClockToSongPosition(static_cast<uint32_t>(std::max(0, clock)), p);
    const tagMeasureGeometry* g = GetAbsoluteMeasureGeometry(p.measure);
    const int64_t offset = int64_t{g->beatClocks} * p.beat + p.tick;
    if (g->gridClocks < g->measureClocks) {
        const int64_t grid = g->gridClocks;
        const int64_t q = std::min<int64_t>((grid / 2 + offset) / grid * grid, g->measureClocks);
        return MulDiv(g->measureWidth, q, g->measureClocks) + m_grid.SongPositionToScreen(p.measure, 0, 0);
    }
    int64_t start = int64_t{clock} - offset;
    // Coarse grid: an offset at or past half the measure moves to the next measure start.
    if (offset * 2 >= g->measureClocks) {
        start += g->measureClocks;
    }
    return m_grid.ClockToScreen(static_cast<int32_t>(start));
}

int32_t CTimeRuler::ClockToWindowX(uint32_t clock) const
{
    // The clock is clamped to kMaxClock before the signed conversion.
    return WindowX(m_grid.ClockToScreen(static_cast<int32_t>(std::min<uint32_t>(clock, kMaxClock))));
}

uint32_t CTimeRuler::PointClock(int32_t x) const
{
    // Points left of clock 0 give 0.
    return static_cast<uint32_t>(std::max(0, m_grid.ScreenToClock(x)));
}

// ---- invalidation

void CTimeRuler::Invalidate()
{
    if (m_owner) {
        m_owner->InvalidateRect(GetRect());
    }
}

void CTimeRuler::InvalidateTempoLane()
{
    if (m_owner) {
        m_owner->InvalidateRect(m_tempoLane);
    }
}

void CTimeRuler::Beep() const
{
    cx::MessageBeep(cx::MB_ICONASTERISK);
}

// ---- region markers

QRect CTimeRuler::MarkerRect(uint32_t clock) const
{
    // A 15×15 box centred on the marker's x, from x-7 to x+7.
    return QRect(ClockToWindowX(clock) - 7, m_measureLane.top(), 15, 15);
}

void CTimeRuler::InvalidateMarker(uint32_t clock)
{
    // A clock of 0xFFFFFFFF is not invalidated.
    if (m_owner && clock != 0xFFFFFFFF) {
        m_owner->InvalidateRect(MarkerRect(clock));
    }
}

void CTimeRuler::ShowStartMarker(bool show)
{
    m_startShown = show;
    m_cursorVisible = show;
    InvalidateMarker(m_startClock);
}

void CTimeRuler::ShowEndMarker(bool show)
{
    m_endShown = show;
    InvalidateMarker(m_endClock);
}

void CTimeRuler::SetStartMarker(uint32_t clock)
{
    m_startClock = clock;
    NormaliseMarkers();
}

void CTimeRuler::SetEndMarker(uint32_t clock)
{
    m_endClock = clock;
    NormaliseMarkers();
}

// Unlike the two setters above, this does not reorder the markers or repaint them, so the caller
// must pass start ≤ end.
void CTimeRuler::SetRegion(uint32_t start, uint32_t end)
{
    m_startClock = start;
    m_endClock = end;
}

void CTimeRuler::NormaliseMarkers()
{
    // A start past the end swaps the two and shows both markers: start 1920 with end 960 becomes
    // start 960 with end 1920.
    if (m_endClock < m_startClock) {
        std::swap(m_startClock, m_endClock);
        m_startShown = true;
        m_endShown = true;
        InvalidateMarker(m_startClock);
        InvalidateMarker(m_endClock);
    }
}

// ---- hit testing and the pointer

QRect CTimeRuler::ItemTextRect(uint32_t clock, const QRect& lane, int textLength) const
{
    const int x = ClockToWindowX(clock);
    // The width is the per-character width times the text length, plus 10 pixels of padding.
    const int right = x + (m_signatureTextSize.width() / 6) * textLength + 10;
    return QRect(x, lane.top(), right - x, lane.height());
}

QRect CTimeRuler::ItemSelectionRect(uint32_t clock, const QRect& lane, bool tempo) const
{
    const int x = ClockToWindowX(clock);
    const int width = (tempo ? m_tempoTextSize : m_signatureTextSize).width() + 10;
    return QRect(x, lane.top(), width, lane.height());
}

uint32_t CTimeRuler::SignatureClock(int index) const
{
    const auto& map = m_grid.GetTimeSignatureMap();
    if (index < 0 || static_cast<size_t>(index) >= map.size()) {
        return 0;
    }
    // Takes the map's measure as-is through the grid, with no pre-measure offset; an index out of
    // range gives clock 0.
    return m_grid.SongPositionToClock(map[index].measure, 0, 0);
}

int CTimeRuler::TempoIndexOfClock(uint32_t clock) const
{
    for (size_t i = 0; i < m_timeMap.size(); ++i) {
        // Only an entry starting exactly at clock matches; otherwise the result is -1.
        if (m_timeMap[i].startClock == clock) return static_cast<int>(i);
    }
    return -1;
}

uint32_t CTimeRuler::HitTest(int x, int y)
{
    // Every call resets the record, so a miss leaves flags 0, index -1 and an empty rect.
    m_hit = HitRecord{x, y, 0, -1, QRect()};
    const QPoint p(x, y);
    if (!GetRect().contains(p)) {
        return 0;
    }
    char text[32];
    if (m_measureLane.contains(p)) {
        m_hit.flags = kHitMeasureLane;
        if (m_endShown && MarkerRect(m_endClock).contains(p)) {
            m_hit.flags |= kHitEndMarker;
            m_hit.rect = MarkerRect(m_endClock);
        }
        // The start marker is tested after the end marker, so when the two overlap, both flags are
        // set and the rect is the start marker's.
        if (m_startShown && MarkerRect(m_startClock).contains(p)) {
            m_hit.flags |= kHitStartMarker;
            m_hit.rect = MarkerRect(m_startClock);
        }
    } else if (m_tempoLane.contains(p)) {
        m_hit.flags = kHitTempoLane;
        for (size_t i = 0; i < m_timeMap.size(); ++i) {
            const auto& e = m_timeMap[i];
            // The text is 60000000 divided by the tempo, with two decimals: 500000 gives "120.00".
            // The first item whose rect holds the point wins.
            const int n = std::snprintf(text, sizeof text, "%0.2f", 60000000.0 / std::max<uint32_t>(1, e.tempo));
            const QRect r = ItemTextRect(e.startClock, m_tempoLane, n);
            if (r.contains(p)) {
                m_hit.flags |= kHitTempoText;
                m_hit.index = static_cast<int>(i);
                m_hit.rect = r;
                break;
            }
        }
    } else if (m_signatureLane.contains(p)) {
        m_hit.flags = kHitSignatureLane;
        const auto& map = m_grid.GetTimeSignatureMap();
        for (size_t i = 0; i < map.size(); ++i) {
            const int n = std::snprintf(text, sizeof text, "%d/%d", map[i].timeSignature.numerator,
                                        1 << std::min<int>(map[i].timeSignature.denominator, 30));
            const QRect r = ItemTextRect(SignatureClock(static_cast<int>(i)), m_signatureLane, n);
            if (r.contains(p)) {
                m_hit.flags |= kHitSignatureText;
                m_hit.index = static_cast<int>(i);
                m_hit.rect = r;
                break;
            }
        }
    }
    return m_hit.flags;
}

uint32_t CTimeRuler::GetHitFlags(int x, int y)
{
    // The last hit is reused when the point has not moved.
    if (x != m_hit.x || y != m_hit.y) {
        HitTest(x, y);
    }
    return m_hit.flags;
}

int CTimeRuler::GetCursorId() const
{
    const uint32_t f = m_hit.flags;
    switch (m_tool) {
    case kArrow:
        return (f & 0x30) || (f & 0xC0) ? kCursorMove : kCursorArrow;
    case kPencil: {
        // With the pencil, a tempo or signature text gives the move cursor; empty lane space gives
        // the pencil before the song end and the forbidden cursor after it.
        const bool beforeEnd = IsPointBeforeEnd(ContentX(m_hit.x));
        if (f & kHitTempoLane) {
            return (f & kHitTempoText) ? kCursorMove : (beforeEnd ? kCursorPencil : kCursorForbidden);
        }
        if (f & kHitSignatureLane) {
            return (f & kHitSignatureText) ? kCursorMove : (beforeEnd ? kCursorPencil : kCursorForbidden);
        }
        return kCursorArrow;
    }
    case kEraser:
        return (f & (kHitTempoLane | kHitSignatureLane)) ? kCursorEraser : kCursorArrow;
    default:
        return kCursorArrow;
    }
}

QCursor CTimeRuler::GetCursor() const
{
    return RulerCursor(GetCursorId());
}

std::optional<QCursor> CTimeRuler::TrackPointer(int x, int y)
{
    // Returns no cursor outside the ruler, so the caller can keep its own.
    if (!HitTest(x, y)) {
        return std::nullopt;
    }
    ReportPosition(x, y);
    return GetCursor();
}

void CTimeRuler::OnMouseMove(int flags, int x, int y)
{
    (void)flags;
    if (HitTest(x, y)) {
        ReportPosition(x, y);
    }
}

void CTimeRuler::ReportPosition(int x, int y)
{
    (void)y;
    const int32_t cx = ContentX(x);
    // An x below 1 is reported as clock 0, and negative clocks are clamped to 0.
    const int32_t clock = cx < 1 ? 0 : std::max(0, m_grid.ScreenToClock(cx));
    if (m_owner) {
        m_owner->ShowPosition(ITimeRulerOwner::kSourceRuler, clock);
        m_owner->ShowReadout(ITimeRulerOwner::kSourceRuler, 0);
    }
}

// ---- the cursor

QRect CTimeRuler::CursorHeadRect() const
{
    // A 12×8 head starting 5 pixels left of the cursor's x, 2 pixels below the measure lane's top.
    return QRect(ClockToWindowX(m_cursorClock) - 5, m_measureLane.top() + 2, 12, 8);
}

int CTimeRuler::MoveCursorToPoint(int x)
{
    // The clock is clamped to 0..m_songEnd and then rounded to the grid; unlike SnapClock, an
    // exact half rounds down. With grid 480, r 240 stays down and r 241 goes up.
    int64_t clock = std::clamp<int64_t>(m_grid.ScreenToClock(ContentX(x)), 0, m_songEnd);
    int32_t r = 0;
    m_grid.ClockToGrid(static_cast<int32_t>(clock), &r);
    tagGridResolution res{};
    m_grid.GetGridResolution(&res);
    const int64_t grid = std::max<int>(1, res.gridResolution);
    clock -= r;
    if (r * 2 > grid) {
        clock += grid;
    }
    const auto target = static_cast<uint32_t>(clock);
    // During playback only the seek clock moves, and the drawn cursor is left to the player.
    if (m_playback && m_playback->IsPlaying()) {
        m_seekClock = target;
        return 1;
    }
    // No change returns 0, so the caller can skip a repaint.
    if (target == m_cursorClock) {
        return 0;
    }
    // The head is hidden at the old clock before the clock changes; otherwise the old head would
    // not be erased.
    ShowCursor(nullptr, false);
    m_cursorClock = target;
    m_seekClock = target;
    ShowCursor(nullptr, true);
    if (m_owner) {
        m_owner->UpdateNow();
    }
    return 1;
}
