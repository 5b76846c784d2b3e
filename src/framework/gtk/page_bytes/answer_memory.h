#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

// Memory for the byte answers of one document, kept for reuse. A process
// touching memory it has not used before pays for every page (a fault, and
// in a virtual machine the host's mapping of it too), far more than copying
// into pages it uses already; answers come at hundreds of megabytes a second.
// So an answer is read into a block of this memory and handed to the page as
// an ArrayBuffer over that block; the block comes back when JavaScriptCore
// lets the buffer go (a worker it was transferred to let it go, say) and
// takes the next answer.
//
// The blocks are themselves ArrayBuffers of the document that only this
// extension holds: a web process takes no outside memory for a buffer (it
// must lie in JavaScriptCore's own area), and a buffer filled from native
// code is locked in place, so it could not be transferred itself.
namespace qb::framework::gtk::page_bytes {

class AnswerMemory : public std::enable_shared_from_this<AnswerMemory> {
public:
    // `keep`: the most bytes of blocks held while no answer uses them.
    static std::shared_ptr<AnswerMemory> create(std::size_t keep);
    ~AnswerMemory();
    AnswerMemory(const AnswerMemory&) = delete;
    AnswerMemory& operator=(const AnswerMemory&) = delete;

    // A new ArrayBuffer of `size` bytes (more than 0) over a block, filled by
    // `fill` (false: it failed, and the result is null). Main thread.
    template <class Fill>
    JSCValue* new_buffer(JSCContext* context, std::size_t size, Fill fill)
    {
        Block* block = lend(context, size);
        if (!block || !fill(block->data))
            return give_up(block);
        return wrap(context, block, size);
    }

    // The document went: the blocks no answer uses go now, the others with
    // the last answer's buffer. Main thread.
    void retire();

private:
    struct Block {
        JSCValue* owner = nullptr; // the buffer's typed array; main thread only
        void* data = nullptr;
        std::size_t capacity = 0;
        bool lent = false;
    };

    // An answer's buffer and the block it uses.
    struct Loan {
        std::shared_ptr<AnswerMemory> memory;
        Block* block;
    };

    explicit AnswerMemory(std::size_t keep);
    Block* lend(JSCContext* context, std::size_t size);
    JSCValue* give_up(Block* block);
    JSCValue* wrap(JSCContext* context, Block* block, std::size_t size);
    static void returned(void* loan);
    // Lets go of the blocks no answer uses beyond `keep` bytes. Main thread.
    void trim(std::size_t keep);

    const std::size_t m_keep;
    std::mutex m_mutex;
    std::list<Block> m_blocks; // least recently returned first
};

} // namespace qb::framework::gtk::page_bytes
