#!/usr/bin/env node
// Builds the token-count corpus and its reference counts:
//   tests/fixtures/tokens/corpus.bin   the texts (raw bytes, some not valid UTF-8)
//   tests/fixtures/tokens/counts.tsv   one line per text: id, kind, bytes, pieces, count
//
// The texts come from a seeded generator, so running this again under the same
// node gives the same files. Each count is what the pinned js-tiktoken gives
// for the text with the o200k_base encoding, special-token spellings counted
// as ordinary text, at least 1; pieces is the number of matches of the
// encoding's pre-tokenisation pattern, to tell a wrong split from a wrong merge. Bytes that are not valid UTF-8 reach the
// reference the way a UTF-8 decoder hands them on: each bad sequence as U+FFFD.
//
// Usage: node tests/tools/make_token_corpus.mjs   (after scripts/setup.sh)
//
// corpus.bin: the line "drov-token-corpus 1", then per text the line
// "<id> <kind> <byte length>", the bytes, and a line feed.

import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(root, "third_party/npm/package.json"));
const { Tiktoken } = require("js-tiktoken/lite");
const o200k = require("js-tiktoken/ranks/o200k_base");
const tiktokenVersion = JSON.parse(
  readFileSync(join(root, "third_party/npm/node_modules/js-tiktoken/package.json"), "utf8")).version;
const outDir = join(root, "tests/fixtures/tokens");

// ---------------------------------------------------------------------------
// Deterministic randomness
// ---------------------------------------------------------------------------

let seed = 0x5eed1234;
function random() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
const pick = (list) => list[Math.floor(random() * list.length)];
const repeat = (n, f) => Array.from({ length: n }, (_, i) => f(i)).join("");
const chars = (s) => Array.from(s);
// A slice at code-point boundaries, so no surrogate half is ever cut off.
function slice(s) {
  const cps = chars(s);
  const a = int(0, cps.length - 1);
  const b = int(a + 1, cps.length);
  return cps.slice(a, b).join("");
}

const texts = [];  // { kind, bytes }
function add(kind, text) {
  texts.push({ kind, bytes: typeof text === "string" ? Buffer.from(text, "utf8") : text });
}

// ---------------------------------------------------------------------------
// Material
// ---------------------------------------------------------------------------

const code = [
  `#include <vector>\n#include <string>\n\nnamespace demo {\n\n// Returns the sum of the values.\ntemplate <typename T>\nT Sum(const std::vector<T>& values) {\n  T total{};\n  for (const T& v : values) total += v;\n  return total;\n}\n\n}  // namespace demo\n\nint main(int argc, char** argv) {\n  std::vector<int> xs{1, 2, 3, 42, -7};\n  if (argc > 1 && argv[1][0] == '-') return 2;\n  return demo::Sum(xs) == 41 ? 0 : 1;\n}\n`,
  `import os\nimport sys\nfrom dataclasses import dataclass, field\n\n\n@dataclass\nclass Config:\n    name: str\n    retries: int = 3\n    tags: list[str] = field(default_factory=list)\n\n    def describe(self) -> str:\n        return f"{self.name!r} ({self.retries} retries, tags={', '.join(self.tags)})"\n\n\ndef main(argv: list[str]) -> int:\n    cfg = Config(name=os.environ.get("APP_NAME", "demo"))\n    print(cfg.describe())\n    return 0 if argv else 1\n\n\nif __name__ == "__main__":\n    sys.exit(main(sys.argv[1:]))\n`,
  `export async function fetchJson(url, { retries = 3, timeoutMs = 5_000 } = {}) {\n  for (let attempt = 0; attempt <= retries; attempt++) {\n    const ctrl = new AbortController();\n    const timer = setTimeout(() => ctrl.abort(), timeoutMs);\n    try {\n      const res = await fetch(url, { signal: ctrl.signal });\n      if (!res.ok) throw new Error(\`HTTP \${res.status}: \${res.statusText}\`);\n      return await res.json();\n    } catch (err) {\n      if (attempt === retries) throw err;\n    } finally {\n      clearTimeout(timer);\n    }\n  }\n}\n`,
  `use std::collections::HashMap;\n\n#[derive(Debug, Clone, PartialEq)]\npub enum Token<'a> {\n    Word(&'a str),\n    Number(i64),\n    Punct(char),\n}\n\nimpl<'a> Token<'a> {\n    pub fn len(&self) -> usize {\n        match self {\n            Token::Word(w) => w.len(),\n            Token::Number(n) => n.to_string().len(),\n            Token::Punct(c) => c.len_utf8(),\n        }\n    }\n}\n\nfn histogram(words: &[&str]) -> HashMap<String, usize> {\n    let mut h = HashMap::new();\n    for w in words { *h.entry(w.to_lowercase()).or_insert(0) += 1; }\n    h\n}\n`,
  `package main\n\nimport (\n\t"fmt"\n\t"os"\n\t"strings"\n)\n\ntype Server struct {\n\tAddr    string\n\tHandler func(req string) (string, error)\n}\n\nfunc (s *Server) Serve(lines []string) error {\n\tfor i, l := range lines {\n\t\tout, err := s.Handler(strings.TrimSpace(l))\n\t\tif err != nil {\n\t\t\treturn fmt.Errorf("line %d: %w", i+1, err)\n\t\t}\n\t\tfmt.Fprintln(os.Stdout, out)\n\t}\n\treturn nil\n}\n`,
  `using System;\nusing System.Collections.Generic;\nusing System.Linq;\n\nnamespace Demo.Services\n{\n    public sealed class OrderService : IOrderService\n    {\n        private readonly IRepository<Order> _orders;\n\n        public OrderService(IRepository<Order> orders) => _orders = orders;\n\n        public async Task<IReadOnlyList<Order>> GetOpenAsync(CancellationToken ct)\n        {\n            var all = await _orders.ListAsync(ct).ConfigureAwait(false);\n            return all.Where(o => o.Status == OrderStatus.Open).OrderBy(o => o.CreatedAt).ToList();\n        }\n    }\n}\n`,
  `#!/usr/bin/env bash\nset -euo pipefail\n\nfor f in "$@"; do\n  if [[ -f "$f" ]]; then\n    lines=$(wc -l < "$f")\n    echo "$f: $lines lines" >&2\n  elif [[ -d "$f" ]]; then\n    find "$f" -type f -name '*.log' -mtime +7 -print0 | xargs -0 rm -f --\n  fi\ndone\nexit 0\n`,
  `SELECT u.id, u.email, COUNT(o.id) AS order_count, SUM(o.total_cents) / 100.0 AS revenue\nFROM users AS u\nLEFT JOIN orders AS o ON o.user_id = u.id AND o.created_at >= DATE('now', '-30 days')\nWHERE u.deleted_at IS NULL\nGROUP BY u.id, u.email\nHAVING COUNT(o.id) > 0\nORDER BY revenue DESC\nLIMIT 50;\n`,
  `apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web-frontend\n  labels:\n    app.kubernetes.io/name: web\nspec:\n  replicas: 3\n  template:\n    spec:\n      containers:\n        - name: web\n          image: "registry.example.com/web:1.24.3"\n          ports:\n            - containerPort: 8080\n          resources:\n            limits: { cpu: "500m", memory: 256Mi }\n`,
  `# Release notes\n\n## 2.4.0 — 2024-03-18\n\n- **Breaking:** \`--output\` now defaults to \`json\`.\n- Fixed a crash when the config file was empty ([#1234](https://example.com/issues/1234)).\n- Faster start-up: ~35% on cold caches.\n\n| Platform | Status |\n|----------|:------:|\n| Linux    | ✅     |\n| macOS    | ✅     |\n| Windows  | ⚠️ beta |\n`,
  `<!DOCTYPE html>\n<html lang="en">\n<head>\n  <meta charset="utf-8">\n  <style>\n    body { font: 14px/1.4 system-ui, sans-serif; margin: 0 auto; max-width: 72ch; }\n    .warn::before { content: "\\26A0\\FE0F "; color: #c60; }\n  </style>\n</head>\n<body>\n  <p class="warn">Don&#39;t forget: &lt;script&gt; tags &amp; entities.</p>\n</body>\n</html>\n`,
  `diff --git a/src/app.cc b/src/app.cc\nindex 3f2a1b0..9c4d7e2 100644\n--- a/src/app.cc\n+++ b/src/app.cc\n@@ -12,7 +12,9 @@ int Run(const Options& opts) {\n-  if (opts.verbose) Log("start");\n+  if (opts.verbose) {\n+    Log("start: " + opts.name);\n+  }\n   return Execute(opts);\n }\n`,
  `all: build\n\nbuild: $(OBJS)\n\t$(CC) $(CFLAGS) -o $@ $^ $(LDLIBS)\n\n%.o: %.c include/*.h\n\t$(CC) $(CFLAGS) -c -o $@ $<\n\n.PHONY: clean\nclean:\n\trm -rf build/ *.o core.*\n`,
];

const prose = [
  "The quick brown fox jumps over the lazy dog. It's a pangram, isn't it? We'll see; they've said it's fine.",
  "In 1969, Neil Armstrong said: \"That's one small step for [a] man, one giant leap for mankind.\"",
  "Le cœur a ses raisons que la raison ne connaît point. Où est l'hôtel ? À côté de la gare, s'il vous plaît.",
  "Größenwahn ist keine Straße; die Bäume blühen früh, und Müller übt Ölmalerei.",
  "¿Dónde está la biblioteca? ¡Mañana será otro día! El niño comió piña y jalapeños.",
  "Съешь же ещё этих мягких французских булок, да выпей чаю. Москва — столица России.",
  "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Η Αθήνα είναι η πρωτεύουσα της Ελλάδας.",
  "مرحبا بالعالم! هذه جملة عربية مع أرقام ١٢٣٤ وعلامات تشكيل: كَتَبَ الوَلَدُ الدَّرْسَ.",
  "שלום עולם! זה טקסט בעברית עם ניקוד: בְּרֵאשִׁית בָּרָא אֱלֹהִים.",
  "नमस्ते दुनिया! यह हिंदी में एक वाक्य है, जिसमें संख्या १२३ भी है।",
  "สวัสดีชาวโลก นี่คือประโยคภาษาไทยที่ไม่มีช่องว่างระหว่างคำ",
  "Tiếng Việt có nhiều dấu: ă â đ ê ô ơ ư, và thanh điệu như à á ả ã ạ.",
  "Ἐν ἀρχῇ ἦν ὁ λόγος, καὶ ὁ λόγος ἦν πρὸς τὸν θεόν.",
  "Þetta er íslenska: ð, þ, æ og ö eru stafir.",
  "ქართული ენა — საქართველოს სახელმწიფო ენა. ᲥᲐᲠᲗᲣᲚᲘ ᲛᲗᲐᲕᲠᲣᲚᲘ.",
  "Հայերեն այբուբենը ստեղծել է Մեսրոպ Մաշտոցը 405 թվականին։",
];

const cjk = [
  "我们今天去公园散步，天气很好。你想一起去吗？",
  "東京都の人口は約1400万人です。明日は雨が降るでしょう。",
  "ひらがなとカタカナ、そして漢字を混ぜて書きます。ｶﾀｶﾅ（半角）もあります。",
  "대한민국의 수도는 서울입니다. 한글은 세종대왕이 만들었습니다.",
  "ﾃｽﾄ用の文字列：ＡＢＣ１２３、「引用」『二重』【括弧】〜！？",
  "中文English混合text，包含数字2024年和符号@#￥%……&*（）",
  "ㄱㄴㄷㄹ ᄀᄁᄂ 조합형 한글 자모 ᅡᅢᅣ",
  "漢字テスト：龘靐齉爩鱻麤 𠀀𠀁𠀂 𪚥𪚲",
];

const emoji = [
  "👍", "👍🏽", "👨‍👩‍👧‍👦", "🏳️‍🌈", "🇯🇵🇺🇸🇩🇪", "1️⃣", "#️⃣", "❤️", "🧑🏿‍💻", "🤷‍♀️",
  "😀😃😄😁😆", "🫠🫡🫣", "🪿🪼🫎", "🙂‍↔️", "🐦‍🔥", "🍋‍🟩",
];
const astral = [
  "𝐇𝐞𝐥𝐥𝐨 𝑾𝒐𝒓𝒍𝒅 𝔉𝔯𝔞𝔨𝔱𝔲𝔯 𝕯𝖔𝖚𝖇𝖑𝖊 𝟙𝟚𝟛",  // math alphanumerics: Lu, Ll, Nd
  "𐐷𐐸𐐹 𐐏𐐐𐐑",  // Deseret lower and upper
  "𐌰𐌱𐌲𐌳 𐍈𐍉",  // Gothic (Lo) and a Nl letter
  "𝄞𝄢𝅘𝅥𝅮 music",  // symbols
  "𒀀𒀁𒀂 cuneiform",
  "𓀀𓀁𓂀 hieroglyphs",
  "𞤀𞤁𞤢𞤣 Adlam upper and lower",
  "𖹀𖹠 Medefaidrin",
  "𐵐𐵑𐵒 𐵰𐵱 Garay",  // Unicode 16
  "𑎀𑎁𑎂 Tulu-Tigalari",  // Unicode 16
  "𖵀𖵁𖵂 Kirat Rai",  // Unicode 16
  "𑯀𑯁 Sunuwar",  // Unicode 16
  "𲎰𲎱𲎲 CJK extension J",  // Unicode 17
  "𱍐𱍑 CJK extension H",
  "𮯰𮯱 CJK extension I",  // Unicode 15.1
];

const marks = [
  "e\u0301te\u0301 cafe\u0301 nai\u0308ve",
  "Z\u0337\u0321\u0316a\u0336\u0327\u0354l\u0334\u0355g\u0338\u0326o\u0335\u0359 t\u0334e\u0335x\u0336t\u0337",
  "\u0301leading mark, \u0300 after space, 5\u0301 after digit, .\u0301 after dot",
  "\n\u0308\u0308 after newline",
  "A\u030A vs \u00C5; O\u0308 vs \u00D6; \u1E9B\u0323",
  "circle\u20DD key\u20E3 1\u20E3 enclosing",
  "text\uFE0E emoji\uFE0F ☺\uFE0F variation selectors",
  "zero\u200Bwidth\u200Cnon\u200Djoiner",
  "क्षत्रिय ज्ञान श्री",
  "ཀུན་ཏུ་བཟང་པོ།",
  "\u0E01\u0E34\u0E19\u0E02\u0E49\u0E32\u0E27",
  "ÅA\u030AǅǄǆ\u0345\u0345",
];

const whitespaceChars = [" ", "  ", "\t", "\n", "\r\n", "\r", "\u00A0", "\u2003", "\u3000", "\u2028",
  "\u2029", "\u0085", "\uFEFF", "\u180E", "\u200B", "\v", "\f", "\u202F", "\u205F", "\u1680"];

const words = ["the", "The", "THE", "run", "Running", "HTTPServer", "iPhone", "camelCase",
  "snake_case", "SCREAMING_CASE", "kebab-case", "x", "I", "a", "foo.bar", "path/to/file.txt",
  "https://example.com/a?b=c&d=e#f", "e-mail", "O'Neil", "rock'n'roll", "naïve", "Ünïcödé",
  "ǅemal", "ǈudevit", "ʰaspirated", "ˢmall", "ꜞ", "ab12cd", "1st", "2nd", "v1.2.3", "0xDEADBEEF",
  "3.14159", "-42", "1,000,000", "1e-9", "٠١٢٣", "१२३", "１２３", "²³", "½", "Ⅻ", "①②",
  "Σίσυφος", "Москва", "東京", "서울", "😀", "🇫🇷", "𝐀𝐛𝐜", "𐐷", "'s", "'S", "'re", "'LL",
  "don't", "DON'T", "we've", "They'Re", "I'M", "you'D", "it's", "’s", "'x", "''", "'",
  "<|endoftext|>", "<|endofprompt|>", "<|fim_prefix|>", "\u0301", "\u093F", "A\u0301B", "ß", "ﬁ",
];

// ---------------------------------------------------------------------------
// Generators
// ---------------------------------------------------------------------------

function ansi(s) {
  const c = pick(["31", "32", "33", "34", "1;31", "0;36", "38;5;208", "1", "2", "4"]);
  return `\x1b[${c}m${s}\x1b[0m`;
}

function logText() {
  const lines = [];
  const n = int(3, 25);
  for (let i = 0; i < n; i++) {
    const ts = `2024-0${int(1, 9)}-${String(int(1, 28)).padStart(2, "0")}T${String(int(0, 23)).padStart(2, "0")}:${String(int(0, 59)).padStart(2, "0")}:${String(int(0, 59)).padStart(2, "0")}.${int(100, 999)}Z`;
    const level = pick(["INFO", "WARN", "ERROR", "DEBUG", "trace", "fatal"]);
    switch (int(0, 9)) {
      case 0: lines.push(`${ts} ${ansi(level)} [worker-${int(1, 16)}] Processed ${int(1, 99999)} items in ${int(1, 999)}ms`); break;
      case 1: lines.push(`src/module/file_${int(1, 99)}.cc:${int(1, 999)}:${int(1, 80)}: ${ansi("error:")} expected ';' before '}' token`); break;
      case 2: lines.push(`    at Object.<anonymous> (/home/user/project/src/index.js:${int(1, 300)}:${int(1, 40)})`); break;
      case 3: lines.push(`[${"=".repeat(int(0, 30))}>${" ".repeat(int(0, 30))}] ${int(0, 100)}% ${int(0, 999)}/1000\r`); break;
      case 4: lines.push(`${ansi("✓")} test_${int(1, 500)} passes (${int(1, 999)} ms)`); break;
      case 5: lines.push(`\x1b[2K\x1b[1G${pick(["Downloading", "Compiling", "Linking"])} ${pick(["serde", "tokio", "libfoo"])} v${int(0, 9)}.${int(0, 30)}.${int(0, 9)}`); break;
      case 6: lines.push(`0x${int(0, 0xffffff).toString(16).padStart(8, "0")}: ${repeat(8, () => int(0, 255).toString(16).padStart(2, "0")).replace(/(..)/g, "$1 ")}`); break;
      case 7: lines.push(`npm WARN deprecated ${pick(["request", "uuid", "glob"])}@${int(1, 9)}.${int(0, 9)}.${int(0, 9)}: ${pick(["use the new API", "no longer supported"])}`); break;
      case 8: lines.push(` M src/${pick(["a", "b", "c"])}.ts\n?? build/\n D old/file.txt`); break;
      default: lines.push(`${level}\t${pick(words)}\t${pick(words)}  \t ${int(-1000, 1000)}`);
    }
  }
  return lines.join(pick(["\n", "\n", "\r\n"])) + (random() < 0.5 ? "\n" : "");
}

function jsonValue(depth) {
  const r = random();
  if (depth > 3 || r < 0.3) {
    return pick([int(-1e6, 1e6), random() * 1000, true, false, null, pick(words), pick(prose).slice(0, int(1, 40)), pick(cjk).slice(0, 8), pick(emoji), "\\path\\to\\x", "line1\nline2\ttab"]);
  }
  if (r < 0.6) return Array.from({ length: int(0, 5) }, () => jsonValue(depth + 1));
  const o = {};
  for (let i = 0, n = int(0, 6); i < n; i++) o[pick(words)] = jsonValue(depth + 1);
  return o;
}

function fuzzText() {
  const alphabet = [
    () => String.fromCharCode(int(0x61, 0x7a)), () => String.fromCharCode(int(0x41, 0x5a)),
    () => String.fromCharCode(int(0x30, 0x39)), () => pick([..."!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"]),
    () => " ", () => " ", () => "\t", () => "\n", () => "\r", () => "'",
    () => pick(["s", "t", "re", "ve", "m", "ll", "d", "S", "T", "RE", "Ve", "M", "LL", "D"]),
    () => pick(["\u0301", "\u0308", "\u093F", "\u0E34", "\u20DD", "\uFE0F"]),
    () => pick(["ʰ", "ˢ", "ǅ", "ǈ", "ᾈ", "々", "ー"]),
    () => pick(["中", "文", "あ", "カ", "한", "ก", "א", "ع"]),
    () => pick(["é", "Ü", "ß", "Σ", "ω", "Д", "ж"]),
    () => pick(["²", "½", "Ⅻ", "٣", "１", "①"]),
    () => pick(["\u00A0", "\u3000", "\u2028", "\u0085", "\uFEFF", "\u200B", "\v", "\f"]),
    () => pick(emoji), () => pick(["𝐀", "𝐛", "𐐷", "𐐏", "𠀀", "𞤀", "𞤢", "𝟙"]),
    () => pick(["/", "//", "\r\n", "\n/", " /"]),
  ];
  const n = int(1, 120);
  let s = "";
  for (let i = 0; i < n; i++) s += pick(alphabet)();
  return s;
}

function base64(n) {
  const a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return repeat(n, () => a[int(0, 63)]);
}

// Invalid UTF-8: each case puts bad bytes among valid text.
const badSequences = [
  [0x80], [0xbf], [0xc0, 0x80], [0xc1, 0xbf], [0xc2], [0xdf], [0xe0, 0x80, 0x80], [0xe0, 0xa0],
  [0xed, 0xa0, 0x80], [0xed, 0xbf, 0xbf], [0xef, 0xbf], [0xf0, 0x80, 0x80, 0x80], [0xf0, 0x9f, 0x98],
  [0xf4, 0x90, 0x80, 0x80], [0xf5, 0x80], [0xf8, 0x88, 0x80, 0x80, 0x80], [0xfe], [0xff, 0xff],
  [0xe2, 0x82], [0xc3, 0x28], [0xe2, 0x28, 0xa1], [0xf0, 0x28, 0x8c, 0xbc],
];
function invalidText() {
  const parts = [];
  for (let i = 0, n = int(1, 8); i < n; i++) {
    parts.push(Buffer.from(pick([pick(words), pick(prose).slice(0, int(1, 30)), " ", "\n", pick(cjk).slice(0, 4), pick(emoji), ""]), "utf8"));
    parts.push(Buffer.from(pick(badSequences)));
  }
  return Buffer.concat(parts);
}

// ---------------------------------------------------------------------------
// The corpus
// ---------------------------------------------------------------------------

// Edge cases: the empty text and single characters of every kind.
for (const s of ["", " ", "\n", "\r\n", "\t", "a", "A", "1", "'", "'s", "\u0301", "\uFEFF", "\u0085",
  "\u00A0", "中", "👍", "𝐀", "<|endoftext|>", "  ", "\n\n", " a", "a ", "  a", "\n a", " \n", "ǅ", "ʰ",
  "a\0b\0c", "\x1b[0m", "\x7f\x01\x02"]) {
  add("edge", s);
}
for (const c of code) {
  add("code", c);
  add("code", c.replace(/\n/g, "\r\n"));
  add("code", c.replace(/ {2}/g, "\t"));
  for (let i = 0; i < 6; i++) add("code", slice(c));
}
for (let i = 0; i < 50; i++) add("log", logText());
for (let i = 0; i < 35; i++) {
  const v = { id: int(1, 1e6), items: jsonValue(0), meta: jsonValue(1) };
  add("json", random() < 0.5 ? JSON.stringify(v) : JSON.stringify(v, null, pick([2, 4, "\t"])));
}
for (const p of prose) {
  add("prose", p);
  add("prose", p.toUpperCase());
  add("prose", slice(p));
}
for (const c of cjk) {
  add("cjk", c);
  add("cjk", c + " mixed with English words and 123 numbers。");
  add("cjk", slice(c));
}
for (const a of astral) add("astral", a);
for (let i = 0; i < 20; i++) add("astral", repeat(int(1, 12), () => pick(emoji) + pick(["", " ", "", "x", "\n", "'s"])));
for (const m of marks) {
  add("marks", m);
  add("marks", m.toUpperCase());
}
for (let i = 0; i < 30; i++) {
  add("space", repeat(int(1, 20), () => (random() < 0.6 ? pick(whitespaceChars) : pick(words))));
}
for (const w of whitespaceChars) {
  add("space", w.repeat(int(2, 7)) + "word" + w + w + "\n");
  add("space", "end" + w.repeat(int(1, 4)));
}
for (let i = 0; i < 40; i++) {
  add("words", repeat(int(1, 25), () => pick(words) + pick([" ", " ", "", "\n", "'", ", ", ". ", "\t", "  "])));
}
for (let i = 0; i < 150; i++) add("fuzz", fuzzText());
for (let i = 0; i < 30; i++) add("invalid", invalidText());
add("invalid", Buffer.from([0xef, 0xbb, 0xbf, 0x41]));  // a BOM stays part of the text
add("invalid", Buffer.from([0x61, 0xf0, 0x9f, 0x98]));  // truncated at the end

// Long words and runs. Kept to a few thousand bytes per piece: the reference
// merges a piece in quadratic time.
add("long", "a".repeat(3000));
add("long", "ab".repeat(1500));
add("long", "A".repeat(700) + "b".repeat(700));
add("long", repeat(2000, () => String.fromCharCode(int(0x61, 0x7a))));
add("long", base64(4000));
add("long", repeat(1000, () => int(0, 15).toString(16)));
add("long", "1234567890".repeat(300));
add("long", "=".repeat(2000) + "\n" + "-".repeat(1500) + "\n" + "/".repeat(600));
add("long", ".-~*".repeat(500));
add("long", " ".repeat(5000) + "x");
add("long", " ".repeat(3000));
add("long", "\t \n".repeat(800));
add("long", "中文".repeat(600));
add("long", "😀".repeat(500));
add("long", "Ω".repeat(900));
add("long", "e\u0301".repeat(400));
add("long", "https://example.com/" + repeat(80, () => pick(words)).replace(/[^A-Za-z0-9]/g, "/"));
add("long", "x".repeat(255) + " " + "y".repeat(256) + " " + "z".repeat(257));
add("long", repeat(300, () => pick(code)).slice(0, 60000));
add("long", repeat(120, () => logText()));

// ---------------------------------------------------------------------------
// Reference counts
// ---------------------------------------------------------------------------

const encoder = new Tiktoken(o200k);
const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
const header = Buffer.from("drov-token-corpus 1\n");
const records = [header];
const pattern = new RegExp(o200k.pat_str, "ug");
const counts = [`# id\tkind\tbytes\tpieces\tcount  (js-tiktoken ${tiktokenVersion}, node ${process.version}, Unicode ${process.versions.unicode})`];
texts.forEach(({ kind, bytes }, id) => {
  const text = decoder.decode(bytes);
  // No special token is allowed or disallowed: their spellings are ordinary text.
  const count = Math.max(1, encoder.encode(text, [], []).length);
  const pieces = [...text.matchAll(pattern)].length;
  records.push(Buffer.from(`${id} ${kind} ${bytes.length}\n`), bytes, Buffer.from("\n"));
  counts.push(`${id}\t${kind}\t${bytes.length}\t${pieces}\t${count}`);
});
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, "corpus.bin"), Buffer.concat(records));
writeFileSync(join(outDir, "counts.tsv"), counts.join("\n") + "\n");
console.log(`wrote ${texts.length} texts to ${outDir}`);
