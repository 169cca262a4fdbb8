#pragma once
// Pieces of work done on threads and handed to one writer in order: workers
// take pieces in order, at most as many ahead of the writer as there are
// slots, so memory stays bounded by a few pieces whatever the input. Piece p
// lives in slot p % slots.size(); a slot is the writer's from await to
// release. Slot has a bool ready.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

template <typename Slot>
struct BlockQueue {
    std::vector<Slot> slots;
    size_t pieces;
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;
    size_t written = 0;
    bool stop = false;

    BlockQueue(size_t pieceCount, size_t slotCount) : slots(slotCount), pieces(pieceCount) {}

    Slot& slot(size_t piece) { return slots[piece % slots.size()]; }

    // A worker's next piece; false when there is none left or the writer stopped.
    bool take(size_t& piece)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return stop || next >= pieces || next < written + slots.size(); });
        if (stop || next >= pieces)
            return false;
        piece = next++;
        return true;
    }
    void done(size_t piece)
    {
        std::lock_guard<std::mutex> guard(lock);
        slot(piece).ready = true;
        changed.notify_all();
    }
    // The writer's side.
    Slot& await(size_t piece)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return slot(piece).ready; });
        return slot(piece);
    }
    void release(size_t piece)
    {
        std::lock_guard<std::mutex> guard(lock);
        slot(piece).ready = false;
        written = piece + 1;
        changed.notify_all();
    }
    void finish()
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
};
