// function_length: lists the functions of C++ sources longer than a bound, so that no
// function needs scrolling to be read. A function counts from the first line of its
// declaration to its closing brace. The reading is lexical: comments, string and character
// literals (raw strings too) are skipped, and a brace at namespace or class level opens a
// function's body when the declaration before it has a parameter list and is not a
// variable's initialiser. A brace inside parentheses (a braced default argument) or after a
// member's name in a constructor's initialisers opens none; a class key in a type ("const
// struct stat&", "struct tm f()") makes no class of the declaration. A lambda or a local
// class counts with the function it is in.
//
//   function_length [--max N] <file or folder>...
// Prints "file:line: name: N lines" for each longer function; exit 1 when there is one,
// 2 when a path cannot be read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The source with every comment and literal blanked to spaces, line ends kept, so that
// braces, parentheses and line numbers can be read off it plainly.
std::string codeOnly(const std::string& text) {
    std::string out = text;
    const std::size_t n = text.size();
    std::size_t i = 0;
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            const std::size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? n : end);
            i = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            const std::size_t open = text.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(close, open);
            const std::size_t stop = end == std::string::npos ? n : end + close.size();
            blank(i, stop);
            i = stop;
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])) &&
                                                i + 1 < n && std::isxdigit(static_cast<unsigned char>(text[i + 1]))))) {
            // A quote between two digits is a digit separator (1'000), not a literal.
            std::size_t k = i + 1;
            while (k < n && text[k] != c && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            blank(i, k + 1);
            i = k + 1;
        } else if (c == '#' && (i == 0 || text[i - 1] == '\n' || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
            // A preprocessor line (and its continuations) holds no body.
            std::size_t k = i;
            while (k < n && text[k] != '\n') k += (text[k] == '\\' && k + 1 < n) ? 2 : 1;
            blank(i, k);
            i = k;
        } else {
            ++i;
        }
    }
    return out;
}

struct Long {
    std::size_t line = 0, lines = 0;
    std::string name;
};

std::size_t lineOf(const std::vector<std::size_t>& starts, std::size_t at) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin());
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool startsWithWord(const std::string& s, const std::string& word) {
    return s.rfind(word, 0) == 0 && (s.size() == word.size() || !(std::isalnum(static_cast<unsigned char>(s[word.size()])) ||
                                                                  s[word.size()] == '_'));
}

// The name before the declaration's parameter list ("Class::function").
std::string nameIn(const std::string& head) {
    const std::size_t paren = head.find('(');
    std::size_t end = head.find_last_not_of(" \t\r\n", paren == std::string::npos ? head.size() : paren - 1);
    if (end == std::string::npos) return head;
    std::size_t begin = end;
    while (begin > 0) {
        const char p = head[begin - 1];
        if (std::isalnum(static_cast<unsigned char>(p)) || p == '_' || p == ':' || p == '~' || p == '=' ||
            p == '<' || p == '>' || p == '[' || p == ']' || p == '*' || p == '+' || p == '-' || p == '!')
            --begin;
        else
            break;
    }
    return head.substr(begin, end - begin + 1);
}

// The declaration after a "template <...>" before it.
std::string withoutTemplateHead(const std::string& h) {
    if (!startsWithWord(h, "template")) return h;
    int depth = 0;
    std::size_t k = 0;
    for (; k < h.size(); ++k) {
        if (h[k] == '<') ++depth;
        if (h[k] == '>' && --depth == 0) break;
    }
    return trimmed(h.substr(std::min(k + 1, h.size())));
}

// Where in `s` a ':' that is not half of a "::" stands between `from` and `to` (npos: none).
std::size_t singleColon(const std::string& s, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < std::min(to, s.size()); ++k)
        if (s[k] == ':' && (k + 1 >= s.size() || s[k + 1] != ':') && (k == 0 || s[k - 1] != ':')) return k;
    return std::string::npos;
}

// Where in `s` an '=' outside every parenthesis stands (npos: none). One in a parameter
// list is a default argument's.
std::size_t assignmentOutsideParentheses(const std::string& s) {
    int depth = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k] == '(') ++depth;
        if (s[k] == ')') --depth;
        if (s[k] == '=' && depth == 0) return k;
    }
    return std::string::npos;
}

// What a brace at namespace or class level opens, from the declaration before it.
enum class Scope { Enclosing, Function, Other };
Scope scopeOf(const std::string& head) {
    const std::string h = trimmed(head);
    for (const char* word : {"namespace", "extern"})
        if (startsWithWord(h, word)) return Scope::Enclosing;
    const std::string rest = withoutTemplateHead(h);
    const std::size_t paren = rest.find('(');
    for (const char* word : {"class", "struct", "union", "enum"}) {
        const std::size_t key = startsWithWord(rest, word) ? 0 : rest.find(std::string(" ") + word + " ");
        // A class key inside the parameter list is a parameter's type ("const struct stat&").
        if (key == std::string::npos || (paren != std::string::npos && key > paren)) continue;
        // A class's head has parentheses only with its bases ("class X : Y<void()>") or its
        // alignment; "struct tm f(...)" is a function returning one.
        if (paren == std::string::npos || singleColon(rest, key, rest.size()) != std::string::npos)
            return Scope::Enclosing;
        break;
    }
    if (paren == std::string::npos) return Scope::Other; // an initialiser list: int x{...}
    // "= [](...) {": a variable's initialiser, not a function's body ("operator=(" is one).
    if (assignmentOutsideParentheses(rest) != std::string::npos && rest.find("operator") == std::string::npos)
        return Scope::Other;
    return Scope::Function;
}

// Whether `head` has reached a constructor's member initialisers ("X() : a_(1), b_"): a
// brace right after a name there initialises that member and opens no body.
bool inMemberInitialisers(const std::string& head) {
    int depth = 0;
    bool closed = false; // a parameter list has been read
    for (std::size_t k = 0; k < head.size(); ++k) {
        if (head[k] == '(') ++depth;
        if (head[k] == ')' && --depth == 0) closed = true;
        if (closed && depth == 0 && singleColon(head, k, k + 1) == k) return true;
    }
    return false;
}

// Whether the brace at `brace` comes right after a name ("b_{", "Base<T>{").
bool followsName(const std::string& code, std::size_t brace) {
    if (brace == 0) return false;
    const std::size_t before = code.find_last_not_of(" \t\r\n", brace - 1);
    if (before == std::string::npos) return false;
    const char p = code[before];
    return std::isalnum(static_cast<unsigned char>(p)) || p == '_' || p == '>';
}

// Where the brace that closes the one at `open` stands (the text's end when none does).
std::size_t matchingBrace(const std::string& code, std::size_t open) {
    int depth = 0;
    std::size_t k = open;
    for (; k < code.size(); ++k) {
        if (code[k] == '{') ++depth;
        if (code[k] == '}' && --depth == 0) break;
    }
    return k;
}

bool isAccessLabel(const std::string& before) {
    for (const char* label : {"public", "private", "protected", "signals", "public slots", "private slots",
                              "protected slots"})
        if (before == label) return true;
    return false;
}

std::vector<Long> longFunctions(const std::string& text, std::size_t max) {
    const std::string code = codeOnly(text);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i] == '\n') starts.push_back(i + 1);
    std::vector<Long> out;
    std::size_t headStart = 0; // where the declaration before the next brace begins
    int parens = 0;            // a brace inside parentheses ("= {}") opens no body
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == ')') parens = std::max(0, parens + (c == '(' ? 1 : -1));
        if (parens > 0) continue;
        if (c == ';' || c == '}') {
            headStart = i + 1;
            continue;
        }
        if (c == ':' && singleColon(code, i, i + 1) == i) {
            // "public:" and the like end what comes before them.
            if (isAccessLabel(trimmed(code.substr(headStart, i - headStart)))) headStart = i + 1;
            continue;
        }
        if (c != '{') continue;
        const std::string head = code.substr(headStart, i - headStart);
        const Scope scope = scopeOf(head);
        if (scope == Scope::Enclosing) {
            headStart = i + 1;
            continue;
        }
        if (followsName(code, i) && inMemberInitialisers(head)) {
            i = matchingBrace(code, i); // b_{2}: the declaration goes on
            continue;
        }
        const std::size_t k = matchingBrace(code, i);
        if (scope == Scope::Function) {
            const std::size_t first = head.find_first_not_of(" \t\r\n");
            const std::size_t from = lineOf(starts, headStart + (first == std::string::npos ? 0 : first));
            const std::size_t to = lineOf(starts, std::min(k, code.size() - 1));
            if (to - from + 1 > max) out.push_back({from, to - from + 1, nameIn(head)});
        }
        i = k;
        headStart = k + 1;
    }
    return out;
}

bool isSource(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".cpp" || e == ".h" || e == ".cc" || e == ".hpp";
}

} // namespace

int main(int argc, char** argv) {
    std::size_t max = 80;
    std::vector<fs::path> roots;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--max" && a + 1 < argc)
            max = std::strtoul(argv[++a], nullptr, 10);
        else
            roots.emplace_back(arg);
    }
    if (roots.empty()) {
        std::cerr << "usage: function_length [--max N] <file or folder>...\n";
        return 2;
    }
    std::vector<fs::path> files;
    for (const fs::path& root : roots) {
        std::error_code ec;
        if (fs::is_directory(root, ec)) {
            for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec))
                if (it->is_regular_file() && isSource(it->path())) files.push_back(it->path());
        } else if (fs::is_regular_file(root, ec)) {
            files.push_back(root);
        } else {
            std::cerr << root.string() << ": not found\n";
            return 2;
        }
        if (ec) {
            std::cerr << root.string() << ": " << ec.message() << "\n";
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::cerr << "no source found\n";
        return 2;
    }
    bool found = false;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        if (!in) {
            std::cerr << file.string() << ": cannot be read\n";
            return 2;
        }
        for (const Long& f : longFunctions(buffer.str(), max)) {
            std::cout << file.string() << ":" << f.line << ": " << f.name << ": " << f.lines << " lines\n";
            found = true;
        }
    }
    return found ? 1 : 0;
}
