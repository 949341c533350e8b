// Cases for the function length reader, read with --max 5.
#include <string>
namespace sample {

// Six lines: a brace in a string and in a comment does not end it.
int sixLines(int a) {
    const char* text = "}";
    // }
    if (a > 1'000) return 1; // a digit separator is no character literal
    return text[0];
}

// Five lines: within the bound.
int fiveLines() {
    const std::string braces = R"x({{ "}" })x";
    return static_cast<int>(braces.size());
}

struct Inline {
    int a_{1};
    Inline() : a_{2} {}
public:
    // Seven lines, inside a class.
    int sevenLines() const {
        int b = a_;
        b += 1;
        b += 2;
        b += 3;
        return b;
    }
};

// A variable's initialiser, not a function.
const auto table = [] {
    int x = 0;
    x += 1;
    x += 2;
    x += 3;
    return x;
}();

// Six lines, with its initialiser list and a lambda inside.
Inline makeOne(int c)
{
    const auto twice = [](int v) { return 2 * v; };
    (void)twice(c);
    return {};
}

} // namespace sample
