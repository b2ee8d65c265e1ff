// The engine's internal system-exclusive messages (F0 7D 5n 7F ... F7, at most 80 bytes), which
// carry one decoded NRPN group each from the NRPN decoder to the message interpreter.
// CSysExMessageBase holds a node's header and classifies message bytes into the 35 kinds;
// CSysExMessage is one pool node; CSysExMessageList is the decoder's pool, which owns its nodes.
// Used only by the thread that drives the engine slot. Failures are result codes (see each call);
// nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

inline constexpr int kSysExMessageBytes = 80;

class CSysExMessageBase
{
public:
    CSysExMessageBase() = default;
    virtual ~CSysExMessageBase() = default;

    // 1 when the source holds no message; else copies kind and time and returns 0.
    int CopyHeader(const CSysExMessageBase* source);
    // Kind 0..34, or -1 when this node holds no message or the bytes are no valid message.
    int Classify(const uint8_t* bytes) const;
    // Category 0..5 (note, control change, system, program change, pitch bend, voice control) or -1.
    int GetCategory(const uint8_t* bytes) const;
    // The 14-bit delay (ms) of a valid message, else 0.0.
    double ReadDelay(const uint8_t* bytes) const;
    // The 14-bit duration (ms) of a note message, else 0.0.
    double ReadDuration(const uint8_t* bytes) const;

    uint32_t kind = 0;  // 1 = the node holds a message
    uint32_t time = 0;  // ms from the start of the step at which the message was decoded

private:
    bool HeaderUsable(const uint8_t* bytes) const;
};

class CSysExMessage : public CSysExMessageBase
{
public:
    CSysExMessage() = default;
    ~CSysExMessage() override = default;

    // Stores a byte at position and advances it (-1 once the message is full). 2 when the
    // position is outside 0..79 (nothing changes), else 0.
    int AppendByte(int& position, uint8_t byte);
    // Copies the source's bytes and header and marks this node in use. 3 when the source holds
    // no message, else 0.
    int CopyFrom(const CSysExMessage* source);
    // Frees the node for the pool again.
    void Release() { inUse = 0; }

    int Classify() const { return CSysExMessageBase::Classify(data.data()); }
    int GetCategory() const { return CSysExMessageBase::GetCategory(data.data()); }
    double ReadDelay() const { return CSysExMessageBase::ReadDelay(data.data()); }
    double ReadDuration() const { return CSysExMessageBase::ReadDuration(data.data()); }

    uint32_t inUse = 0;  // 1 while the node carries a message of the current step
    std::array<uint8_t, kSysExMessageBytes> data{};
    CSysExMessage* previous = nullptr;
    CSysExMessage* next = nullptr;
};

class CSysExMessageList
{
public:
    static constexpr int kGrowBy = 256;

    CSysExMessageList();
    ~CSysExMessageList();
    CSysExMessageList(const CSysExMessageList&) = delete;
    CSysExMessageList& operator=(const CSysExMessageList&) = delete;

    // Adds 256 empty nodes linked after "after" (and before "before" when given; else at the tail).
    // Returns 0.
    int Grow(CSysExMessage* after, CSysExMessage* before);
    void SeekHead() { m_cursor = m_head; }
    void SeekTail() { m_cursor = m_tail; }
    CSysExMessage* GetCurrent() const { return m_cursor; }
    // Unlinks and destroys a node of this list; unknown nodes are left alone.
    void Remove(CSysExMessage* node);

    CSysExMessage* GetHead() const { return m_head; }
    CSysExMessage* GetTail() const { return m_tail; }
    int32_t GetCount() const { return m_count; }
    // How many times nodes were allocated (the construction counts once).
    int32_t GetGrowCount() const { return m_growCount; }

private:
    std::vector<std::unique_ptr<CSysExMessage>> m_nodes;  // ownership; the links give the order
    CSysExMessage* m_head = nullptr;
    CSysExMessage* m_tail = nullptr;
    CSysExMessage* m_cursor = nullptr;
    int32_t m_count = 0;
    int32_t m_growCount = 0;
};

}  // namespace cx
