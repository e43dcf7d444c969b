// The output path's tokenizer: texts in, tokens out, with the state an
// escape sequence carries from one text to the next.
#include "output/ansi_tokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// Runs texts through AnsiTokenizer and compares the tokens with expected ones, from written cases,
// from a table of piece kinds, and from random texts cut in two at each position. Tokens and
// Collect follow one cycle: Start takes a text, Next is called until it returns false, and Params
// reads a CSI token's numbers while that token is current. Consecutive texts must go through the
// same tokenizer object, because it holds the state of an unfinished sequence. Token pointers lead
// into the text given to Start, so that text must stay alive while its tokens are read.
#define ESC "\x1b"

// A token as text: kind(bytes) with the facts it carries; a "|" between
// the tokens of two texts.
std::string Describe(const Token& t, const AnsiTokenizer& tok) {
  std::string bytes;
  for (std::size_t i = 0; i < t.n; ++i) {
    const unsigned char c = t.p[i];
    if (c == 27) {
      bytes += "\\e";
    } else if (c < 0x20) {
      // The byte's decimal value follows the caret, so a carriage return shows as ^13, not as the
      // usual caret letter.
      bytes += "^" + std::to_string(c);
    } else {
      bytes += static_cast<char>(c);
    }
  }
  switch (t.kind) {
    case TokenKind::kText:
      return "text(" + bytes + ")";
    case TokenKind::kControl:
      return "ctl(" + bytes + ")";
    case TokenKind::kMarker:
      return "marker(" + bytes + ")";
    case TokenKind::kAt:
      return "at";
    case TokenKind::kColour: {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", t.attr);
      return std::string("colour(") + hex + ")";
    }
    case TokenKind::kCsi: {
      CsiParams params;
      // The numbers come from the tokenizer and not from the token's bytes, since a carried
      // sequence may have its first parameters in an earlier text: "5;" followed by "7H" gives 5,7
      // although the last token holds just "7H".
      tok.Params(t, params);
      std::string s = "csi(" + bytes + ";";
      for (int i = 0; i < params.count; ++i) s += (i ? "," : "") + std::to_string(params.v[i]);
      s += t.whole ? ";whole" : ";carried";
      // A gap is printed for whole sequences alone, so the expected strings of carried ones say
      // nothing about it.
      if (t.whole && t.gap) s += ",gap";
      return s + ")";
    }
    case TokenKind::kEscape:
      return "esc(" + bytes + ")";
  }
  return "?";
}

// One tokenizer serves the whole list, so an escape sequence left open by one text meets the next;
// a fresh one per text would lose it. The "|" is pushed between texts even when a text gives no
// tokens.
std::vector<std::string> Tokens(const std::vector<std::string>& texts, bool codes) {
  AnsiTokenizer tok;
  tok.SetCodes(codes);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back("|");
    tok.Start(reinterpret_cast<const unsigned char*>(texts[i].data()), texts[i].size());
    Token t;
    while (tok.Next(t)) out.push_back(Describe(t, tok));
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> texts;
  std::vector<std::string> tokens;
  // Rows that leave this out run with colour codes on.
  bool codes = true;
};

TEST(AnsiTokenizer, GoldenTable) {
  const std::string pad(20, '.');  // room for the look at sixteen bytes
  // Parameters are kept modulo 256, so 300 is expected as 44, 11111 as 103 and 111111 as 7. The
  // two sequences at the edge of the look are 16 and 17 bytes long, one just inside and one just
  // past it. Where a digit follows \x12 the literal is split in two, because a hex escape would
  // otherwise swallow the digit.
  const std::vector<Case> cases = {
      {"text and controls",
       {"ab\r\ncd\a\b\f"},
       {"text(ab)", "ctl(^13)", "ctl(^10)", "text(cd)", "ctl(^7)", "ctl(^8)", "ctl(^12)"}},
      {"other control bytes are text", {"a\tb\x03"}, {"text(a^9b^3)"}},
      {"a bang begins a text token", {"a!b!!"}, {"text(a)", "text(!b)", "text(!)", "text(!)"}},
      {"markers and control A, B",
       {"\x12"
        "3XYZ\x01\x02\x13"},
       {"marker(^18)", "text(3XYZ)", "ctl(^1)", "ctl(^2)", "marker(^19)"}},
      {"colour codes", {"@0E@Hi@0e@x@"}, {"colour(0E)", "text(Hi)", "at", "text(0e)", "at", "text(x)", "at"}},
      {"colour codes off", {"@0E@Hi"}, {"text(@0E@Hi)"}, false},
      {"a colour code cut by the end of a text is none",
       {"@0", "E@"},
       {"at", "text(0)", "|", "text(E)", "at"}},
      {"CSI, sixteen bytes in view",
       {ESC "[1;31mR" + pad},
       {"csi(\\e[1;31m;1,31;whole)", "text(R" + pad + ")"}},
      {"CSI at the end of a text", {ESC "[1;31mR"}, {"csi(\\e[1;31m;1,31;whole)", "text(R)"}},
      {"empty parameters", {ESC "[;5H" + pad}, {"csi(\\e[;5H;0,5;whole)", "text(" + pad + ")"}},
      {"two semicolons side by side",
       {ESC "[5;;7H" + pad},
       {"csi(\\e[5;;7H;5,0,7;whole,gap)", "text(" + pad + ")"}},
      {"the same near the end", {ESC "[5;;7H"}, {"csi(\\e[5;;7H;5,0,7;whole,gap)"}},
      {"no parameters", {ESC "[m"}, {"csi(\\e[m;;whole)"}},
      {"a fifth semicolon abandons the sequence",
       {ESC "[1;2;3;4;5;6m" + pad},
       {"esc(\\e[1;2;3;4;5;)", "text(6m" + pad + ")"}},
      {"four semicolons are five parameters",
       {ESC "[1;2;3;4;5m" + pad},
       {"csi(\\e[1;2;3;4;5m;1,2,3,4,5;whole)", "text(" + pad + ")"}},
      {"a private marker is a final byte", {ESC "[?25h"}, {"csi(\\e[?;;whole)", "text(25h)"}},
      {"a marker is a final byte", {ESC "[5\x12;7H"}, {"csi(\\e[5^18;5;whole)", "text(;7H)"}},
      {"a control byte is a final byte", {ESC "[5\r"}, {"csi(\\e[5^13;5;whole)"}},
      {"other escapes are two bytes", {ESC "c" ESC "(B"}, {"esc(\\ec)", "esc(\\e()", "text(B)"}},
      {"ESC inside a sequence starts a new one",
       {ESC "[12" ESC "[3H"},
       {"esc(\\e[12)", "csi(\\e[3H;3;whole)"}},
      {"ESC ESC", {ESC ESC "[A"}, {"esc(\\e)", "csi(\\e[A;;whole)"}},
      {"long parameter lists",
       {ESC "[00000000012;0000000007H"},
       {"csi(\\e[00000000012;0000000007H;12,7;whole)"}},
      {"a parameter wraps at 256", {ESC "[300C" + pad}, {"csi(\\e[300C;44;whole)", "text(" + pad + ")"}},
      {"a sequence split over two texts",
       {ESC "[1", "0;5H*"},
       {"esc(\\e[1)", "|", "csi(0;5H;10,5;carried)", "text(*)"}},
      {"split after its ESC", {ESC, "[2J"}, {"esc(\\e)", "|", "csi([2J;2;carried)"}},
      {"split in three", {ESC "[", "5;", "7H"}, {"esc(\\e[)", "|", "esc(5;)", "|", "csi(7H;5,7;carried)"}},
      {"a carried sequence meets a new ESC", {ESC "[5", ESC "[m"}, {"esc(\\e[5)", "|", "csi(\\e[m;;whole)"}},
      {"a carried sequence abandoned",
       {ESC "[1;2;3", ";4;5;6"},
       {"esc(\\e[1;2;3)", "|", "esc(;4;5;)", "text(6)"}},
      {"a carried ESC meets a non-bracket", {ESC, "xy"}, {"esc(\\e)", "|", "esc(x)", "text(y)"}},
      {"at the edge of the sixteen-byte look",
       {ESC "[1;1;1;1;11111m" + pad, ESC "[1;1;1;1;111111m" + pad},
       {"csi(\\e[1;1;1;1;11111m;1,1,1,1,103;whole)", "text(" + pad + ")", "|",
        "csi(\\e[1;1;1;1;111111m;1,1,1,1,7;whole)", "text(" + pad + ")"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.texts, c.codes), c.tokens) << c.name;
}

TEST(AnsiTokenizer, PieceKinds) {
  struct Kind {
    std::string text;
    PieceKind kind;
  };
  // A doubled semicolon decides the kind: ESC[5;10H is kCsi, but ESC[5;;10H is kBytes although it
  // is also a complete CSI token. A final "m" makes a sequence kSgr, unless it has such a gap.
  const std::vector<Kind> kinds = {
      {"abc", PieceKind::kText},          {ESC "[0;1;33m", PieceKind::kSgr}, {ESC "[5;10H", PieceKind::kCsi},
      {ESC "[5;;10H", PieceKind::kBytes}, {ESC "[0;;1m", PieceKind::kBytes}, {ESC "(", PieceKind::kBytes},
      {"\r", PieceKind::kControl},        {"\x14", PieceKind::kMarker},
  };
  for (const Kind& k : kinds) {
    AnsiTokenizer tok;
    tok.Start(reinterpret_cast<const unsigned char*>(k.text.data()), k.text.size());
    Token t;
    ASSERT_TRUE(tok.Next(t)) << k.text;
    // The token must span the whole text; otherwise the kind checked next would describe just a
    // prefix of it.
    EXPECT_EQ(t.n, k.text.size()) << k.text;
    EXPECT_EQ(PieceKindOf(t), k.kind) << k.text;
  }
  // The rest of a carried sequence is no whole one.
  AnsiTokenizer tok;
  // The cut falls between a parameter and its semicolon. Both strings are named variables because
  // the token points into them after Start returns.
  const std::string a = ESC "[0;1", b = ";33m";
  Token t;
  tok.Start(reinterpret_cast<const unsigned char*>(a.data()), a.size());
  ASSERT_TRUE(tok.Next(t));
  EXPECT_EQ(PieceKindOf(t), PieceKind::kBytes);
  tok.Start(reinterpret_cast<const unsigned char*>(b.data()), b.size());
  ASSERT_TRUE(tok.Next(t));
  EXPECT_EQ(t.kind, TokenKind::kCsi);
  // The token is a finished CSI, yet its own bytes are just ";33m", which mean nothing without the
  // first half, so it must count as plain bytes.
  EXPECT_EQ(PieceKindOf(t), PieceKind::kBytes);
}

// The tokens of texts as the layers above see them: runs of text, the
// bytes of escape sequences as one run (they go to the caller as they are),
// and what each CSI sequence does where it ends.
struct Event {
  TokenKind kind;
  // Left empty for a kCsi event, whose bytes are already in the kEscape event before it.
  std::string bytes;
  std::string csi;  // kCsi: final byte and parameters
  bool operator==(const Event&) const = default;
};

// Appends to events rather than replacing them, so two calls with the same tokenizer and list give
// the events of a split text. A failed ASSERT leaves this function but not the calling test.
void Collect(AnsiTokenizer& tok, const std::string& text, std::vector<Event>& events) {
  tok.Start(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  Token t;
  std::size_t covered = 0;
  while (tok.Next(t)) {
    // Tokens cover the text in order, none empty.
    ASSERT_EQ(t.p, reinterpret_cast<const unsigned char*>(text.data()) + covered);
    ASSERT_GE(t.n, 1u);
    covered += t.n;
    const std::string bytes(reinterpret_cast<const char*>(t.p), t.n);
    if (t.kind == TokenKind::kText) {
      // No byte the tokenizer stops at, but a first "!".
      for (std::size_t i = 0; i < t.n; ++i) {
        const unsigned char c = t.p[i];
        ASSERT_FALSE(c == 27 || c == 1 || c == 2 || c == 7 || c == 8 || c == 10 || c == 12 || c == 13 ||
                     (c >= 18 && c <= 20) || (c == '!' && i > 0))
            << "byte " << int{c} << " inside a text token";
      }
    }
    const bool escape_bytes = t.kind == TokenKind::kEscape || t.kind == TokenKind::kCsi;
    // Both kinds are filed as kEscape because a cut changes which one the bytes arrive in:
    // ESC[10;5H is one CSI token when whole, but an escape token and a CSI token when cut after
    // the 1.
    const TokenKind kind = escape_bytes ? TokenKind::kEscape : t.kind;
    // Runs join across calls too, as the last event of the first half is still at the back.
    // Controls and markers stay separate, so two line feeds remain two events. The kCsi event
    // pushed after a finished sequence keeps the next sequence from joining it.
    const bool joins = !events.empty() && events.back().kind == kind &&
                       (kind == TokenKind::kText || kind == TokenKind::kEscape);
    if (joins) {
      events.back().bytes += bytes;
    } else {
      events.push_back(Event{kind, bytes, ""});
    }
    if (t.kind == TokenKind::kCsi) {
      CsiParams params;
      tok.Params(t, params);
      // ESC[5;10H becomes "72:2,5,10": final byte H, two parameters, then their values.
      std::string csi = std::to_string(t.final_byte()) + ":" + std::to_string(params.count);
      for (int i = 0; i < params.count; ++i) csi += "," + std::to_string(params.v[i]);
      events.push_back(Event{TokenKind::kCsi, "", csi});
    }
  }
  ASSERT_EQ(covered, text.size());
}

// Splitting a text at any point gives the same events (colour codes are
// looked for within one text only, so they are off here).
TEST(AnsiTokenizer, AnySplitGivesTheSameEvents) {
  // The fixed seed makes a failing round repeatable, since the standard defines the numbers this
  // generator gives.
  std::mt19937 rng(1996);
  // Doubled characters such as ESC, "[" and ";" are drawn more often, which makes sequences and
  // gaps likelier.
  const std::string alphabet = ESC ESC "[[;;0123456789HmJ?=!!ab\r\n\x12\x01\a@";
  int checked = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (unsigned i = rng() % 40; i > 0; --i) {
      // About one byte in five is drawn from the full range of values, zero and those above 127
      // included.
      text += rng() % 5 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    }
    if (rng() % 3 == 0) text += std::string(20, 'z');  // room for the look at sixteen bytes
    std::vector<Event> whole;
    {
      AnsiTokenizer tok;
      tok.SetCodes(false);
      Collect(tok, text, whole);
    }
    // Both ends are included, so either half can be empty; an empty text must give no events and
    // leave the carried state as it is.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      AnsiTokenizer tok;
      tok.SetCodes(false);
      std::vector<Event> split;
      // The temporary half is gone once this call returns, which works because Collect copies the
      // bytes and the tokenizer needs nothing from the first text later.
      Collect(tok, text.substr(0, cut), split);
      Collect(tok, text.substr(cut), split);
      ASSERT_EQ(split, whole) << "round " << round << ", cut at " << cut;
      ++checked;
    }
  }
  // Guards against the loops doing next to nothing; a round averages about 27 cuts.
  EXPECT_GT(checked, 5000);
}

}  // namespace
}  // namespace qv
