/*
 * Walks the text once, byte by byte, with just a bracket count and an in-string flag as state, and
 * stops at the first bracket that nests too deep.
 */
#include "core/json_depth.h"

namespace bw {

bool jsonDeeperThan(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // The limit itself is allowed: with maxDepth 2, [[1]] passes, while [[[ returns true
            // at its third bracket.
            if (++depth > maxDepth)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace bw
