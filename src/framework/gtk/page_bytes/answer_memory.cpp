#include "framework/gtk/page_bytes/answer_memory.h"

#include <glib.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <vector>

namespace qb::framework::gtk::page_bytes {

namespace {

// Blocks are whole mebibytes, so that answers of nearly one size share them.
constexpr std::size_t block_unit = 1024 * 1024;

// Lets go of the blocks' buffers on the main thread, where their document lives.
void unref_on_main_thread(std::vector<JSCValue*> owners)
{
    if (owners.empty())
        return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            for (JSCValue* owner : *static_cast<std::vector<JSCValue*>*>(data))
                g_object_unref(owner);
            return G_SOURCE_REMOVE;
        },
        new std::vector<JSCValue*>(std::move(owners)),
        [](gpointer data) { delete static_cast<std::vector<JSCValue*>*>(data); });
}

} // namespace

std::shared_ptr<AnswerMemory> AnswerMemory::create(std::size_t keep)
{
    return std::shared_ptr<AnswerMemory>(new AnswerMemory(keep));
}

AnswerMemory::AnswerMemory(std::size_t keep)
    : m_keep(keep)
{
}

AnswerMemory::~AnswerMemory()
{
    // The last answer's buffer may go on a worker's thread.
    std::vector<JSCValue*> owners;
    for (auto& block : m_blocks)
        owners.push_back(block.owner);
    unref_on_main_thread(std::move(owners));
}

AnswerMemory::Block* AnswerMemory::lend(JSCContext* context, std::size_t size)
{
    {
        std::scoped_lock lock(m_mutex);
        // The most recently returned block that fits: its pages are the warmest.
        for (auto block = m_blocks.rbegin(); block != m_blocks.rend(); ++block) {
            if (!block->lent && block->capacity >= size && block->capacity <= 2 * size + block_unit) {
                block->lent = true;
                return &*block;
            }
        }
    }
    std::size_t capacity = (size + block_unit - 1) / block_unit * block_unit;
    JSCValue* owner = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, capacity);
    gsize length = 0;
    void* data = owner ? jsc_value_typed_array_get_data(owner, &length) : nullptr;
    if (!data || length != capacity) {
        g_clear_object(&owner);
        return nullptr;
    }
    std::scoped_lock lock(m_mutex);
    return &m_blocks.emplace_back(Block { owner, data, capacity, true });
}

JSCValue* AnswerMemory::give_up(Block* block)
{
    if (block) {
        std::scoped_lock lock(m_mutex);
        block->lent = false;
    }
    return nullptr;
}

JSCValue* AnswerMemory::wrap(JSCContext* context, Block* block, std::size_t size)
{
    trim(m_keep);
    return jsc_value_new_array_buffer(context, block->data, size, returned, new Loan { shared_from_this(), block });
}

// Called where JavaScriptCore lets the buffer go, on any thread: the block
// is only marked free here.
void AnswerMemory::returned(void* data)
{
    std::unique_ptr<Loan> loan(static_cast<Loan*>(data));
    auto& memory = *loan->memory;
    std::scoped_lock lock(memory.m_mutex);
    auto block = std::find_if(memory.m_blocks.begin(), memory.m_blocks.end(),
        [&](const Block& candidate) { return &candidate == loan->block; });
    block->lent = false;
    memory.m_blocks.splice(memory.m_blocks.end(), memory.m_blocks, block);
}

void AnswerMemory::retire()
{
    trim(0);
}

void AnswerMemory::trim(std::size_t keep)
{
    std::vector<JSCValue*> dropped;
    {
        std::scoped_lock lock(m_mutex);
        std::size_t free = 0;
        // From the most recently returned back: the oldest free blocks go first.
        for (auto block = m_blocks.end(); block != m_blocks.begin();) {
            --block;
            if (block->lent)
                continue;
            free += block->capacity;
            if (free > keep) {
                dropped.push_back(block->owner);
                block = m_blocks.erase(block);
            }
        }
    }
    for (JSCValue* owner : dropped)
        g_object_unref(owner);
}

} // namespace qb::framework::gtk::page_bytes
