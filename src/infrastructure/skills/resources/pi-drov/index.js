// Drov for Pi. Each bash tool call is sent through `drov rewrite`, and the
// line it answers runs in place of the model's, so the output comes back
// compressed. Every other tool call, and every line Drov leaves as it is,
// passes untouched. `drov init` writes this package with the absolute path
// of the program that installed it in package.json ("drov"."program").
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";

const manifest = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8"));
const drov = (manifest.drov && manifest.drov.program) || "drov";

// Pi's bash tool has no time-out unless the call names one, so Drov's run
// gets the largest it takes: a wrapped command must never end sooner than
// it would have without Drov.
const kNoTimeoutMs = 2147483647;

// How long Drov may take to answer before the line runs as written.
const kAnswerTimeoutMs = 10000;

// `drov rewrite`'s exit code says what to do with the line.
const kRewritten = 0;
const kDenied = 2;
const kAsk = 3;

// The line goes to Drov on standard input, never as an argument: a line may
// be longer than one argument can be (a here-document writing a file), or
// read like an option of Drov's own (`--help`). Anything that goes wrong
// leaves the call as the model wrote it (null).
function rewrite(command, timeoutSeconds, cwd) {
  const timeoutMs =
    typeof timeoutSeconds === "number" && timeoutSeconds > 0
      ? Math.min(Math.ceil(timeoutSeconds * 1000), kNoTimeoutMs)
      : kNoTimeoutMs;
  const args = ["--timeout-ms", String(timeoutMs), "rewrite", "--drov", drov, "--stdin"];
  return new Promise((resolve) => {
    let child;
    try {
      child = spawn(drov, args, { cwd, stdio: ["pipe", "pipe", "ignore"] });
    } catch {
      return resolve(null);
    }
    let stdout = "";
    let settled = false;
    const settle = (answer) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(answer);
    };
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      settle(null);
    }, kAnswerTimeoutMs);
    child.on("error", () => settle(null));
    child.stdin.on("error", () => settle(null));
    child.stdout.setEncoding("utf8").on("data", (d) => {
      stdout += d;
    });
    child.on("close", (code) => {
      if (typeof code !== "number") return settle(null);
      settle({ code, line: stdout.endsWith("\n") ? stdout.slice(0, -1) : stdout });
    });
    child.stdin.end(command);
  });
}

export default function (pi) {
  pi.on("tool_call", async (event, ctx) => {
    if (event.toolName !== "bash" || typeof event.input.command !== "string") return undefined;
    const answer = await rewrite(event.input.command, event.input.timeout, ctx && ctx.cwd);
    if (answer === null) return undefined;
    if (answer.code === kRewritten && answer.line.trim() !== "") {
      event.input.command = answer.line;
      return undefined;
    }
    if (answer.code === kDenied) {
      return { block: true, reason: "Command blocked by Drov policy: " + event.input.command };
    }
    if (answer.code === kAsk) {
      const confirmed = ctx.hasUI && (await ctx.ui.confirm("Drov", "Confirm running: " + event.input.command));
      if (!confirmed) return { block: true, reason: "Drov policy asks for confirmation: " + event.input.command };
    }
    return undefined;
  });
}
