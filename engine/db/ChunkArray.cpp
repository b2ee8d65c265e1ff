/*
 * Implements a chunk that owns an ordered list of child chunks. Its stored form is the header,
 * storageMode and lazy words, the class body, a count, and then each child as a length-prefixed
 * name followed by its chunk. A lazy array keeps CChunkPlaceholder entries that record where a
 * child's header lies. LoadChildAt turns one into the real child, and Write copies the
 * placeholder's bytes from SourceStream. With storageMode set, Write also puts each changed child
 * in its own file under GetPath, and a child array with storageMode saves itself to a ".dat" file.
 * The dirty and removed marks, checked recursively, decide what gets written or deleted.
 */
#include "engine/db/ChunkArray.h"

#include "engine/db/ChunkFactory.h"
#include "engine/db/ChunkStorage.h"

#include <algorithm>
#include <filesystem>
#include <new>

namespace fs = std::filesystem;

namespace cx {

// A growStep of 0 or less becomes 4.
CChunkArray::CChunkArray(uint32_t tag, int /*ownsChildren*/, int capacity, int growStep)
    : CChunk(tag), growStep_(growStep > 0 ? growStep : 4)
{
    SetCapacity(capacity);
}

CChunkArray::~CChunkArray() = default;

CChunk* CChunkArray::ChildAt(int index) const
{
    return index >= 0 && index < Count() ? children_[static_cast<size_t>(index)].get() : nullptr;
}

int CChunkArray::Read(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    int rc = ReadHeader(stream);
    if (rc != kChunkOk)
        return rc;
    const int64_t end = fileOffset_ + size_;
    // The body runs in a lambda so that the limit ends before the final Seek to the array's end.
    rc = [&]() {
        ChunkLimit limit(stream, end);
        if (stream.Depth() > kMaxChunkDepth)
            return kChunkCorrupt;
        if (!stream.ReadU32(storageMode) || !stream.ReadU32(lazy))
            return kChunkCorrupt;
        if (int body = ReadBody(stream); body != kChunkOk)
            return body;
        uint32_t count = 0;
        if (!stream.ReadU32(count))
            return kChunkCorrupt;
        children_.clear();
        for (uint32_t k = 0; k < count; ++k) {
            // A count larger than the chunk holds ends the read at the chunk's end.
            if (stream.Position() >= end)
                break;
            uint32_t length = 0;
            // The name length is checked against the bytes left, so a bad length fails before any
            // allocation.
            if (!stream.ReadU32(length) || length > stream.Left())
                return kChunkCorrupt;
            std::string name(length, '\0');
            if (stream.ReadBytes(name.data(), length) != length)
                return kChunkCorrupt;
            // An empty stored name becomes no name rather than an empty one.
            const char* childName = length > 0 ? name.c_str() : nullptr;
            if (lazy == 0) {
                int peek = kChunkOk;
                std::unique_ptr<CChunk> child = ChunkFactory::ReadNext(stream, &peek);
                if (peek != kChunkOk)
                    return peek;
                // A null child with a good peek means the factory knows no class for the tag: the
                // chunk is skipped and leaves no slot.
                if (!child) {
                    if (int skip = SkipChunk(stream); skip != kChunkOk)
                        return skip;
                    continue;
                }
                child->SetParent(this);
                child->SetName(childName);
                CChunk* read = child.get();
                // The child is added before its Read, so a child whose read fails stays in the
                // array.
                if (AddChild(std::move(child)) < 0)
                    return kChunkFailed;
                if (int childRc = read->Read(stream); childRc != kChunkOk)
                    return childRc;
            } else {
                auto placeholder = std::make_unique<CChunkPlaceholder>();
                placeholder->SetParent(this);
                placeholder->SetName(childName);
                // The recorded offset is that of the child's header, which LoadChildAt and Write
                // seek back to.
                placeholder->SetFileOffset(stream.Position());
                if (int skip = SkipChunk(stream); skip != kChunkOk)
                    return skip;
                if (AddChild(std::move(placeholder)) < 0)
                    return kChunkFailed;
            }
        }
        return OnAfterRead();
    }();
    // Leave the stream at the array's end even when its count stopped short of its bytes.
    if (!stream.Seek(end) && rc == kChunkOk)
        rc = kChunkCorrupt;
    return rc;
}

namespace {
// Storage paths start at the root's name; a tree whose root has none has no place on disk.
bool HasStoragePath(const CChunk* chunk)
{
    while (chunk->Parent())
        chunk = chunk->Parent();
    // For example, a root named "db" qualifies, while a root with no name or an empty name does
    // not.
    return chunk->HasName() && chunk->Name()[0] != '\0';
}
}  // namespace

int CChunkArray::WriteChildFiles(std::vector<const CChunk*>& failed)
{
    // Without a path no file is touched, and every child that needs writing is reported as failed.
    if (!HasStoragePath(this)) {
        for (const auto& child : children_)
            if (child && child->NeedsWrite())
                failed.push_back(child.get());
        return kChunkFailed;
    }
    int failure = kChunkOk;
    const std::string dir = GetPath();
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The index is advanced by hand because removing a child shifts the next one into slot i.
    for (int i = 0; i < Count();) {
        CChunk* child = ChildAt(i);
        if (!child) {
            ++i;
            continue;
        }
        const std::string file = dir + (child->HasName() ? EncodeChunkFileName(child->Name()) : "");
        auto* childArray = dynamic_cast<CChunkArray*>(child);
        // A removed child's file is deleted. For a storage-mode array, its directory tree and
        // ".dat" file are deleted too. The child then leaves the array.
        if (child->RemovedMark()) {
            fs::remove(file, ec);
            if (childArray && childArray->storageMode) {
                RemoveDirectoryTree(file + "/");
                fs::remove(file + ".dat", ec);
            }
            RemoveChildAt(i);
            continue;
        }
        ++i;
        if (child->Tag() == kTagPlaceholder || !child->NeedsWrite())
            continue;
        // A storage-mode child array writes its own ".dat" through Save instead of a file here.
        if (childArray && childArray->storageMode) {
            if (childArray->Save(0) != kChunkOk) {
                failure = kChunkFailed;
                failed.push_back(child);
            }
            continue;
        }
        int rc = kChunkFailed;
        if (!fs::exists(file, ec)) {
            if (auto out = CChunkStream::Open(file, "wb"))
                rc = child->Write(*out);
        } else {
            // Rewrite through ".new" so a failed write never destroys the old file.
            auto old = CChunkStream::Open(file, "rb");
            auto out = CChunkStream::Open(file + ".new", "wb");
            if (old && out) {
                // The old file is the child's source, so its placeholders are copied from the file
                // being replaced.
                child->SetSourceStream(old.get());
                rc = child->Write(*out);
                child->SetSourceStream(nullptr);
            }
            const bool flushed = out && std::fflush(out->File()) == 0;
            // Both streams are closed before the rename, so the new file is complete and the old
            // one can be replaced.
            out.reset();
            old.reset();
            if (rc == kChunkOk && flushed) {
                fs::rename(file + ".new", file, ec);
                if (ec)
                    rc = kChunkFailed;
            } else {
                rc = kChunkFailed;
            }
            if (rc != kChunkOk)
                fs::remove(file + ".new", ec);
        }
        // A child whose file could not be written stays marked, so the edit is not lost.
        if (rc == kChunkOk) {
            child->SetDirtyMark(0);
        } else {
            failure = kChunkFailed;
            failed.push_back(child);
        }
    }
    return failure;
}

// Recurses into child arrays and skips removed children, since Write never writes those.
bool CChunkArray::HoldsPlaceholders() const
{
    for (const auto& child : children_) {
        if (!child || child->RemovedMark())
            continue;
        if (child->Tag() == kTagPlaceholder)
            return true;
        if (auto* array = dynamic_cast<const CChunkArray*>(child.get()); array && array->HoldsPlaceholders())
            return true;
    }
    return false;
}

int CChunkArray::Write(CChunkStream& stream)
{
    // Placeholders need a source to copy from; without one nothing is written, so no child
    // is turned into a placeholder that points into an incomplete chunk.
    if (!SourceStream() && HoldsPlaceholders())
        return kChunkFailed;
    const int64_t start = stream.Position();
    size_ = 0;
    if (WriteHeader(stream) != kChunkOk || !stream.WriteU32(storageMode) || !stream.WriteU32(lazy))
        return kChunkFailed;
    if (int rc = WriteBody(stream); rc != kChunkOk)
        return rc;
    std::vector<const CChunk*> failed;
    // Child files are written before the count and children of this stream, so the failed list is
    // known when marks are cleared below.
    const int childFiles = storageMode != 0 ? WriteChildFiles(failed) : kChunkOk;

    // The count excludes removed children, since the loop below writes none of them.
    uint32_t kept = 0;
    for (const auto& child : children_)
        if (child && !child->RemovedMark())
            ++kept;
    if (!stream.WriteU32(kept))
        return kChunkFailed;
    for (auto& slot : children_) {
        CChunk* child = slot.get();
        if (!child || child->RemovedMark())
            continue;
        const char* name = child->Name();
        const uint32_t length = name ? static_cast<uint32_t>(std::char_traits<char>::length(name)) : 0;
        if (!stream.WriteU32(length) || stream.WriteBytes(name, length) != length)
            return kChunkFailed;
        if (child->Tag() == kTagPlaceholder) {
            CChunkStream* source = SourceStream();
            if (!source)
                return kChunkFailed;
            // The copy starts at the placeholder's recorded header offset in the source, and its
            // new offset is where it lands in this stream.
            if (!source->Seek(child->FileOffset()))
                return kChunkCorrupt;
            child->SetFileOffset(stream.Position());
            if (int rc = CopyChunk(stream, *source); rc != kChunkOk)
                return rc;
        } else {
            // The child gets this array's source so that placeholders nested inside it can also
            // copy their bytes.
            child->SetSourceStream(SourceStream());
            const int rc = child->Write(stream);
            child->SetSourceStream(nullptr);
            if (rc != kChunkOk)
                return rc;
            if (std::find(failed.begin(), failed.end(), child) != failed.end())
                continue;  // its own file is stale: it keeps its mark (and its data)
            if (lazy != 0) {
                auto placeholder = std::make_unique<CChunkPlaceholder>();
                // FinishWrite recorded the child's header offset in this output, so the
                // placeholder points at the bytes just written. Assigning the slot destroys the
                // loaded child.
                placeholder->SetFileOffset(child->FileOffset());
                placeholder->SetName(child->Name());
                placeholder->SetParent(this);
                slot = std::move(placeholder);
                child = slot.get();
            }
        }
        child->SetDirtyMark(0);
    }

    // The header is finished before a child-file failure is reported, so the array's own chunk
    // stays complete.
    if (int rc = FinishWrite(stream, start); rc != kChunkOk)
        return rc;
    if (childFiles != kChunkOk)
        return childFiles;
    SetDirtyMark(0);
    return kChunkOk;
}

int CChunkArray::Save(int)
{
    if (!NeedsWrite())
        return kChunkOk;
    if (!HasStoragePath(this))
        return kChunkFailed;
    std::string path = GetPath();
    path.pop_back();
    // A path "db/a/" gives the file "db/a.dat".
    const std::string file = path + ".dat";
    // Written beside the old file and moved over it: the old file may be the source that
    // placeholders are copied from, and a failed write must not destroy it.
    auto out = CChunkStream::Open(file + ".new", "wb");
    if (!out)
        return kChunkFailed;
    // Zeroing the size lets an early return from Write be told apart: only FinishWrite sets a
    // nonzero size.
    SetSize(0);
    int rc = Write(*out);
    // A write that stopped early leaves the size field 0; a failed child file leaves the
    // array's own chunk complete, and then it still replaces the old file.
    const bool complete = Size() != 0 && std::fflush(out->File()) == 0;
    out.reset();
    std::error_code ec;
    if (complete)
        fs::rename(file + ".new", file, ec);
    if (!complete || ec) {
        fs::remove(file + ".new", ec);
        if (rc == kChunkOk)
            rc = kChunkFailed;
        SetDirtyMark(1);  // nothing of this array reached its file
    }
    return rc;
}

// Reports 1 when this array or any descendant is marked removed.
int CChunkArray::IsRemoved() const
{
    if (RemovedMark())
        return 1;
    for (const auto& child : children_)
        if (child && child->IsRemoved())
            return 1;
    return 0;
}

int CChunkArray::NeedsWrite() const
{
    if (DirtyMark() || RemovedMark())
        return 1;
    for (const auto& child : children_)
        if (child && child->NeedsWrite())
            return 1;
    return 0;
}

int CChunkArray::AddChild(std::unique_ptr<CChunk> child)
{
    try {
        // The capacity grows by growStep at a time: size 4 and capacity 4 with step 4 reserve 8.
        if (children_.size() == children_.capacity())
            children_.reserve(children_.size() + static_cast<size_t>(growStep_));
        child->SetParent(this);
        children_.push_back(std::move(child));
    } catch (const std::bad_alloc&) {
        // On bad_alloc the child is destroyed and -1 is returned.
        return -1;
    }
    return Count() - 1;
}

int CChunkArray::RemoveChildAt(int index)
{
    if (index < 0 || index >= Count())
        return kChunkOutOfRange;
    children_.erase(children_.begin() + index);
    // The storage is shrunk when the spare capacity exceeds growStep: step 4, size 3 and capacity
    // 8 give 7 < 8, so it shrinks. An emptied array keeps its storage.
    if (!children_.empty() && children_.size() + static_cast<size_t>(growStep_) < children_.capacity())
        children_.shrink_to_fit();
    return kChunkOk;
}

CChunk* CChunkArray::LoadChildAt(int index, CChunkStream& stream, int* result)
{
    int rc = kChunkOk;
    CChunk* loaded = [&]() -> CChunk* {
        CChunk* child = ChildAt(index);
        if (!child) {
            rc = kChunkOutOfRange;
            return nullptr;
        }
        // A child that is already loaded is returned as it is, and the stream is not used.
        if (child->Tag() != kTagPlaceholder)
            return child;
        if (!stream.Seek(child->FileOffset())) {
            rc = kChunkCorrupt;
            return nullptr;
        }
        std::unique_ptr<CChunk> real = ChunkFactory::ReadNext(stream, &rc);
        if (rc != kChunkOk)
            return nullptr;
        // An unknown tag is kChunkFailed. On any failure the placeholder stays in its slot.
        if (!real) {
            rc = kChunkFailed;
            return nullptr;
        }
        real->SetParent(this);
        real->SetName(child->Name());
        if ((rc = real->Read(stream)) != kChunkOk)
            return nullptr;
        children_[static_cast<size_t>(index)] = std::move(real);
        return ChildAt(index);
    }();
    if (result)
        *result = rc;
    return loaded;
}

// Matches by pointer, so only an object held by this array is found.
int CChunkArray::IndexOf(const CChunk* child) const
{
    for (int i = 0; i < Count(); ++i)
        if (children_[static_cast<size_t>(i)].get() == child)
            return i;
    return -1;
}

CChunk* CChunkArray::FindChildByName(const char* text) const
{
    if (!text)
        return nullptr;
    // Unnamed children never match, and the first child with an exactly equal name wins.
    for (const auto& child : children_)
        if (child && child->HasName() && std::string_view(child->Name()) == text)
            return child.get();
    return nullptr;
}

std::unique_ptr<CChunk> CChunkArray::DetachChildAt(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    // The slot stays as null, so the count is unchanged; ChildAt returns null for it, and the
    // write loops skip it.
    return std::move(children_[static_cast<size_t>(index)]);
}

void CChunkArray::SetCapacity(int n)
{
    // Only grows the storage; a smaller n leaves it as it is.
    if (n > Count())
        children_.reserve(static_cast<size_t>(n));
}

}  // namespace cx
