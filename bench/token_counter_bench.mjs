#!/usr/bin/env node
// Token counter benchmark: Drov's o200k_base counter against the reference
// tokenizer (js-tiktoken) on the same multi-megabyte input, in one run.
//
// Usage: node bench/token_counter_bench.mjs [--bin PATH] [--mib N] [--runs N]
//   --bin   a built token_counter_bench; by default this script builds one in
//           build/bench (Release) first
//   --mib   size of the input in MiB (default 4)
//   --runs  timed runs of each counter, median taken (default 3)
//
// The input is the repository's own source files plus the token corpus (its
// very long single pieces left out: the reference merges those in quadratic
// time, which would flatter the ratio), repeated up to the size asked for.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const mib = Number(option("--mib", "4"));
const runs = Number(option("--runs", "3"));
let bin = option("--bin", "");

if (!bin) {
  const dir = join(root, "build/bench");
  execFileSync("cmake", ["-S", root, "-B", dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
    "-DDROV_BUILD_TESTS=OFF"], { stdio: ["ignore", "ignore", "inherit"] });
  execFileSync("cmake", ["--build", dir, "--target", "token_counter_bench"],
    { stdio: ["ignore", "ignore", "inherit"] });
  bin = join(dir, "bench/token_counter_bench");
}

// --- input ---------------------------------------------------------------------
function sourceFiles(dir, out) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== "fixtures") sourceFiles(path, out);
    } else if (/\.(cc|h|mjs|py|sh|md|txt|json)$/.test(name)) {
      out.push(readFileSync(path, "utf8"));
    }
  }
  return out;
}
const parts = [...sourceFiles(join(root, "src"), []), ...sourceFiles(join(root, "tests"), [])];
const corpus = readFileSync(join(root, "tests/fixtures/tokens/corpus.bin"));
const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
for (let pos = corpus.indexOf(10) + 1; pos < corpus.length;) {
  const eol = corpus.indexOf(10, pos);
  const [, kind, length] = corpus.subarray(pos, eol).toString().split(" ");
  const bytes = corpus.subarray(eol + 1, eol + 1 + Number(length));
  if (kind !== "long") parts.push(decoder.decode(bytes));
  pos = eol + 1 + Number(length) + 1;
}
const unit = parts.join("\n");
let text = "";
while (Buffer.byteLength(text) < mib * 1024 * 1024) text += unit + "\n";
const work = mkdtempSync(join(tmpdir(), "drov-token-bench-"));
const inputPath = join(work, "input.txt");
writeFileSync(inputPath, text);

// --- reference -------------------------------------------------------------------
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const require = createRequire(join(root, "third_party/npm/package.json"));
const t0 = performance.now();
const { Tiktoken } = require("js-tiktoken/lite");
const encoder = new Tiktoken(require("js-tiktoken/ranks/o200k_base"));
const jsReadyMs = performance.now() - t0;
encoder.encode(text.slice(0, 256 * 1024), [], []);  // let the JIT settle
let jsTokens = 0;
const jsTimes = [];
for (let r = 0; r < runs; r++) {
  const a = performance.now();
  jsTokens = encoder.encode(text, [], []).length;
  jsTimes.push((performance.now() - a) / 1000);
}
const jsSeconds = median(jsTimes);

// --- ours ----------------------------------------------------------------------------
const ours = JSON.parse(execFileSync(bin, [inputPath, String(runs)]).toString());
rmSync(work, { recursive: true, force: true });

// --- report --------------------------------------------------------------------------
const bytes = Buffer.byteLength(text);
const rate = (tokens, s) => `${(tokens / s / 1e6).toFixed(2)} M tok/s, ${(bytes / s / 1048576).toFixed(1)} MiB/s`;
console.log(`input: ${(bytes / 1048576).toFixed(1)} MiB, ${ours.tokens} tokens, ${ours.lines} lines; median of ${runs} runs`);
console.log(`counts agree: ${ours.tokens === jsTokens ? "yes" : `NO (drov ${ours.tokens}, js-tiktoken ${jsTokens})`}`);
console.log("");
console.log(`js-tiktoken, whole text     ${rate(jsTokens, jsSeconds)}`);
console.log(`drov, whole text            ${rate(ours.tokens, ours.whole_s)}   x${(jsSeconds / ours.whole_s).toFixed(1)}`);
console.log(`drov, line by line          ${rate(ours.line_tokens, ours.by_line_s)}   (${ours.lines} calls)`);
console.log("");
console.log(`js-tiktoken ready (load + build)          ${jsReadyMs.toFixed(1)} ms`);
console.log(`drov ready in a fresh process (build + first count)  ${(ours.ready_s * 1e6).toFixed(1)} us`);
console.log(`drov build, warm                           ${(ours.build_s * 1e9).toFixed(1)} ns`);
process.exitCode = ours.tokens === jsTokens ? 0 : 1;
