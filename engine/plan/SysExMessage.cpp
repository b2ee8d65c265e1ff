/*
 * Classifies the engine's internal system-exclusive bytes and keeps the pool of nodes that carry
 * them. Each query first checks that the node holds a message and that the bytes begin with the
 * fixed header. It then switches on the high nibble of byte 4 and, for nibble 7, on byte 8 to pick
 * a kind or a category. Delay and duration are 14-bit values read from two 7-bit bytes, low byte
 * first. A vector of unique pointers owns the list's nodes, and their previous and next links give
 * the order.
 */
#include "engine/plan/SysExMessage.h"

#include <algorithm>

namespace cx {

namespace {

bool HasSysExHeader(const uint8_t* b)
{
    // Only the high nibble of byte 2 is compared, so any low nibble passes.
    return b[0] == 0xF0 && b[1] == 0x7D && (b[2] >> 4) == 0x5 && b[3] == 0x7F;
}

int ClassifyVoiceControl(uint8_t number)
{
    switch (number) {
    // The voice-control numbers come in runs that map onto consecutive kinds: 48..52 give 17..21,
    // 64..67 give 22..25, 80..83 give 26..29, 96..99 give 30..33, and 112 gives 34; any other
    // number gives -1.
    case 48: case 49: case 50: case 51: case 52: return 17 + (number - 48);
    case 64: case 65: case 66: case 67: return 22 + (number - 64);
    case 80: case 81: case 82: case 83: return 26 + (number - 80);
    case 96: case 97: case 98: case 99: return 30 + (number - 96);
    case 112: return 34;
    default: return -1;
    }
}

int ClassifyControlChange(uint8_t controller)
{
    switch (controller) {
    case 0: return 1;
    case 6: return 2;
    case 7: return 3;
    case 10: return 4;
    case 11: return 5;
    case 32: return 6;
    case 38: return 7;
    case 76: return 8;
    case 77: return 9;
    case 92: return 10;
    case 100: return 11;
    case 101: return 12;
    default: return -1;
    }
}

}  // namespace

bool CSysExMessageBase::HeaderUsable(const uint8_t* bytes) const
{
    return kind == 1 && bytes != nullptr && bytes[0] == 0xF0;
}

int CSysExMessageBase::CopyHeader(const CSysExMessageBase* source)
{
    if (source == nullptr || source->kind != 1)
        return 1;
    kind = source->kind;
    time = source->time;
    return 0;
}

int CSysExMessageBase::Classify(const uint8_t* bytes) const
{
    if (!HeaderUsable(bytes) || !HasSysExHeader(bytes))
        return -1;
    // Only the high nibbles 5 and 7 of byte 4 lead to a kind; every other value gives -1.
    switch (bytes[4] >> 4) {
    case 0x5:
        return ClassifyVoiceControl(bytes[7]);
    case 0x7:
        switch (bytes[8]) {
        case 9: return 0;
        case 11: return ClassifyControlChange(bytes[9]);
        case 12: return 15;
        case 14: return 16;
        // Byte 8 value 15 yields a kind only when byte 9 is 10 (kind 13) or 12 (kind 14).
        case 15: return bytes[9] == 10 ? 13 : bytes[9] == 12 ? 14 : -1;
        default: return -1;
        }
    default:
        return -1;
    }
}

int CSysExMessageBase::GetCategory(const uint8_t* bytes) const
{
    if (!HeaderUsable(bytes) || !HasSysExHeader(bytes))
        return -1;
    switch (bytes[4] >> 4) {
    case 0x5:
        return 5;
    case 0x7:
        switch (bytes[8]) {
        case 9: return 0;
        case 11: return 1;
        case 15: return 2;
        case 12: return 3;
        case 14: return 4;
        default: return -1;
        }
    default:
        return -1;
    }
}

double CSysExMessageBase::ReadDelay(const uint8_t* bytes) const
{
    if (Classify(bytes) < 0)
        return 0.0;
    // Byte 6 is the high 7 bits. Example: byte 5 = 0x10 and byte 6 = 0x02 give 2 * 128 + 16 = 272
    // ms.
    return bytes[6] * 128.0 + bytes[5];
}

double CSysExMessageBase::ReadDuration(const uint8_t* bytes) const
{
    // Only the node state, the first byte, the nibble and byte 8 value 9 are checked here, not the
    // rest of the header that Classify checks.
    if (!HeaderUsable(bytes) || (bytes[4] >> 4) != 0x7 || bytes[8] != 9)
        return 0.0;
    return bytes[12] * 128.0 + bytes[11];
}

int CSysExMessage::AppendByte(int& position, uint8_t byte)
{
    if (position < 0 || position >= kSysExMessageBytes)
        return 2;
    data[position] = byte;
    ++position;
    // Writing byte 79 sets position to -1, so every later call returns 2 until the caller resets
    // it.
    if (position == kSysExMessageBytes)
        position = -1;
    // Any successful append marks the node in use, even before the message is complete.
    if (inUse == 0)
        inUse = 1;
    return 0;
}

int CSysExMessage::CopyFrom(const CSysExMessage* source)
{
    if (source == nullptr || source->kind != 1)
        return 3;
    data = source->data;
    // The result of CopyHeader can be ignored because the source's kind was already checked to be
    // 1.
    CopyHeader(source);
    inUse = 1;
    return 0;
}

CSysExMessageList::CSysExMessageList()
{
    // Construction fills the pool with its first 256 nodes at the tail, and this counts as the
    // first growth.
    Grow(nullptr, nullptr);
}

CSysExMessageList::~CSysExMessageList() = default;

int CSysExMessageList::Grow(CSysExMessage* after, CSysExMessage* before)
{
    m_nodes.reserve(m_nodes.size() + kGrowBy);
    CSysExMessage* previous = after;
    for (int i = 0; i < kGrowBy; ++i) {
        m_nodes.push_back(std::make_unique<CSysExMessage>());
        CSysExMessage* node = m_nodes.back().get();
        // The first node of an empty list becomes both head and tail, and the later nodes of the
        // same call link after it through previous.
        if (m_head == nullptr && previous == nullptr) {
            m_head = m_tail = node;
        } else if (previous == nullptr) {
            // No "after" in a non-empty list: append at the tail.
            node->previous = m_tail;
            m_tail->next = node;
            m_tail = node;
        } else {
            // Each new node goes between previous and its successor (before, or else previous's
            // old next), so the 256 nodes form an ordered run; a null successor means the run ends
            // the list and moves the tail.
            CSysExMessage* successor = before != nullptr ? before : previous->next;
            node->previous = previous;
            node->next = successor;
            previous->next = node;
            if (successor != nullptr)
                successor->previous = node;
            else
                m_tail = node;
        }
        previous = node;
        ++m_count;
    }
    ++m_growCount;
    return 0;
}

void CSysExMessageList::Remove(CSysExMessage* node)
{
    auto it = std::find_if(m_nodes.begin(), m_nodes.end(),
                           [node](const std::unique_ptr<CSysExMessage>& n) { return n.get() == node; });
    if (node == nullptr || it == m_nodes.end())
        return;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        m_head = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        m_tail = node->previous;
    // The cursor is cleared rather than moved, so GetCurrent returns null until the next seek.
    if (m_cursor == node)
        m_cursor = nullptr;
    // Erasing the owning pointer destroys the node, so any pointer to it held elsewhere is
    // dangling from here on.
    m_nodes.erase(it);
    --m_count;
}

}  // namespace cx
