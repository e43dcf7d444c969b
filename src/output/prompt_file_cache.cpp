// The prompt cache: 32 entries in most-recently-used order, entry 0 the
// newest. A hit moves the entry to the front; a miss's text is added at the
// front and the oldest entry drops out.
#include <algorithm>

#include "output/prompt_file.h"
#include "output/output_state.h"

namespace qv {

void FlushCache() {
  for (TPromptCacheItem& item : Out().Prompts.PromptCache) item.Id = EmptyCacheId;
}

void AddToCache(std::uint16_t Id, const TextType& Prompt) {
  auto& cache = Out().Prompts.PromptCache;
  std::move_backward(cache.begin(), cache.end() - 1, cache.end());
  cache[0].Id = Id;
  cache[0].Prompt = Prompt;
}

bool GetCachedPrompt(std::uint16_t Id, TextType& Prompt) {
  // EmptyCacheId marks empty entries, so that number is never a hit: it is
  // read from the file every time.
  if (Id == EmptyCacheId) return false;
  auto& cache = Out().Prompts.PromptCache;
  // The entries are packed: Id is read in place, never bound to a
  // reference (which could be misaligned).
  const auto it = std::ranges::find_if(cache, [Id](const TPromptCacheItem& item) { return item.Id == Id; });
  if (it == cache.end()) return false;
  const TPromptCacheItem hit = *it;
  std::move_backward(cache.begin(), it, it + 1);
  cache[0] = hit;
  Prompt = hit.Prompt;
  return true;
}

}  // namespace qv
