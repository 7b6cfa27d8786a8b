// How each pinned agent is started offline against the scripted model, and
// how its tool calls and their results are read back.
//
// Install scripts never run (npm ci --ignore-scripts), so no agent's
// postinstall has put its launcher in place: Claude Code, Codex and Copilot
// ship their native program in a platform package, which is started
// directly; Pi is plain JavaScript run by the machine's node.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawnSync } from 'node:child_process';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, 'node_modules');
const arch = process.arch === 'x64' ? 'x64' : process.arch;

function isMusl() {
  return process.platform === 'linux' && !process.report?.getReport()?.header?.glibcVersionRuntime;
}

/// Why the program cannot start here, or null when `--version` answers. It
/// runs in the scenario's scratch HOME: the suite leaves the real one alone.
function startProblem(file, ctx, env = {}) {
  if (!fs.existsSync(file)) return `${path.relative(here, file)} is not installed (run scripts/setup.sh --tests)`;
  fs.mkdirSync(ctx.probeHome, { recursive: true });
  const r = spawnSync(file, ['--version'], { encoding: 'utf8', timeout: 60000,
    env: { PATH: process.env.PATH, HOME: ctx.probeHome, TMPDIR: ctx.probeHome, ...env } });
  if (r.error) return `${path.basename(file)} cannot start: ${r.error.message}`;
  if (r.status !== 0) return `${path.basename(file)} --version exited ${r.status}: ${(r.stderr || r.stdout).trim().slice(0, 200)}`;
  return null;
}

/// The text of a tool result block, whatever its shape.
function contentText(c) {
  if (typeof c === 'string') return c;
  if (Array.isArray(c)) return c.map((b) => (typeof b === 'string' ? b : b.text ?? '')).join('\n');
  if (c && typeof c === 'object') return c.text ?? JSON.stringify(c);
  return '';
}

/// The request that carries the most tool results: the one the whole
/// conversation can be read from.
function lastConversation(requests, count) {
  let best = null;
  for (const r of requests) {
    if (r.turn === undefined) continue;
    if (!best || r.turn >= best.turn) best = r;
  }
  return best?.body ? count(best.body) : [];
}

function jsonLines(text) {
  const out = [];
  for (const line of text.split('\n')) {
    if (!line.trim().startsWith('{')) continue;
    try { out.push(JSON.parse(line)); } catch { /* a partial line at a kill */ }
  }
  return out;
}

const claude = {
  name: 'claude',
  initName: 'claude',
  program: () => path.join(modules, '@anthropic-ai', `claude-code-linux-${arch}${isMusl() ? '-musl' : ''}`, 'claude'),
  unavailable(ctx) { return startProblem(this.program(), ctx); },
  shellCall: (command, extra = {}) => ({ tool: 'Bash', input: { command, description: 'Run the command', ...extra } }),
  prepare() {},
  env: (ctx) => ({
    ANTHROPIC_BASE_URL: ctx.server.url,
    ANTHROPIC_API_KEY: 'dummy',
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
    DISABLE_AUTOUPDATER: '1',
    // Tests run as root; bypass mode refuses root outside a sandbox.
    IS_SANDBOX: '1',
  }),
  command(ctx, prompt, extraArgs) {
    return [this.program(), ['-p', prompt, '--output-format', 'stream-json', '--verbose', ...extraArgs]];
  },
  /// Every tool call of the conversation with the result the model got back.
  calls(requests, stdout) {
    const denied = new Set();
    for (const e of jsonLines(stdout)) {
      if (e.type === 'result') for (const d of e.permission_denials ?? []) denied.add(d.tool_use_id);
    }
    return lastConversation(requests, (body) => {
      const calls = [];
      const byId = new Map();
      for (const m of body.messages ?? []) {
        if (!Array.isArray(m.content)) continue;
        for (const b of m.content) {
          if (b.type === 'tool_use') {
            const call = { id: b.id, tool: b.name, input: b.input, text: null, isError: false };
            calls.push(call);
            byId.set(b.id, call);
          } else if (b.type === 'tool_result' && byId.has(b.tool_use_id)) {
            const call = byId.get(b.tool_use_id);
            call.text = contentText(b.content);
            call.isError = b.is_error === true;
            // Print mode cannot ask: a call the agent would ask about comes
            // back refused like a denied one, with its own wording. A deny
            // rule says "has been denied"; a hook's deny answer comes back
            // as "PreToolUse:<tool> hook error: <reason>".
            call.decision = !denied.has(b.tool_use_id) ? 'allowed'
              : /has been denied|^PreToolUse:\S+ hook error:/.test(call.text) ? 'denied' : 'asked';
          }
        }
      }
      return calls;
    });
  },
};

const codexTriple = { x64: 'x86_64-unknown-linux-musl', arm64: 'aarch64-unknown-linux-musl' }[arch];
const codex = {
  name: 'codex',
  initName: 'codex',
  vendor: () => path.join(modules, '@openai', `codex-linux-${arch}`, 'vendor', codexTriple ?? 'unknown'),
  program() { return path.join(this.vendor(), 'bin', 'codex'); },
  unavailable(ctx) { return startProblem(this.program(), ctx); },
  shellCall: (command) => ({ tool: 'exec_command', input: { cmd: command } }),
  prepare(ctx) {
    // The user's own provider, as a user of a gateway writes it before installing Drov.
    const dir = path.join(ctx.home, '.codex');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'config.toml'),
      `model = "scripted"\nmodel_provider = "scripted"\n\n[model_providers.scripted]\nname = "Scripted"\n` +
      `base_url = "${ctx.server.url}/v1"\nenv_key = "SCRIPTED_API_KEY"\nwire_api = "responses"\n`);
  },
  env: (ctx) => ({ CODEX_HOME: path.join(ctx.home, '.codex'), SCRIPTED_API_KEY: 'dummy' }),
  // The launcher puts the bundled ripgrep on PATH; so does the suite.
  pathDirs() { return [path.join(this.vendor(), 'codex-path')]; },
  command(ctx, prompt, extraArgs) {
    // No plugin catalogue sync, update check or usage metrics: each would
    // reach for a host on the internet.
    // A scenario may run in a sandbox of its own choosing.
    const sandbox = extraArgs.includes('-s') ? [] : ['-s', 'danger-full-access'];
    // The workspace sandbox makes empty mount points (.git, .agents, .aws,
    // .codex) in each writable root, and runs of the suite left them in
    // /tmp, which then read as a project: /tmp is not one of a run's
    // writable roots, the run's own TMPDIR is.
    return [this.program(), ['exec', '--json', '--skip-git-repo-check', ...sandbox,
      '-c', 'sandbox_workspace_write.exclude_slash_tmp=true',
      '-c', 'features.plugins=false', '-c', 'check_for_update_on_startup=false', '-c', 'analytics.enabled=false',
      ...extraArgs, prompt]];
  },
  calls(requests) {
    return lastConversation(requests, (body) => {
      const calls = [];
      const byId = new Map();
      for (const item of Array.isArray(body.input) ? body.input : []) {
        if (item.type === 'function_call') {
          let input = item.arguments;
          try { input = JSON.parse(item.arguments); } catch { /* kept as text */ }
          const call = { id: item.call_id, tool: item.name, input, text: null, isError: false };
          calls.push(call);
          byId.set(item.call_id, call);
        } else if (item.type === 'function_call_output' && byId.has(item.call_id)) {
          const call = byId.get(item.call_id);
          call.text = contentText(item.output);
          // A hook's denial, or the exec policy's, comes back in place of the command's output.
          // A call that needs approval is refused: exec mode cannot ask.
          call.decision = /^Command blocked by PreToolUse hook: |^exec_command failed: CreateProcess \{ message: "Rejected\(/
            .test(call.text) ? 'denied' : /requires approval, but approval policy is never/.test(call.text) ? 'asked'
            : /^unsupported call: /.test(call.text) ? 'no such tool' : 'allowed';
          call.isError = /^Process exited with code [1-9]/m.test(call.text);
        }
      }
      return calls;
    });
  },
};

/// Reads the tool calls of an OpenAI Chat Completions conversation.
function chatCalls(requests) {
  return lastConversation(requests, (body) => {
    const calls = [];
    const byId = new Map();
    for (const m of body.messages ?? []) {
      for (const tc of m.tool_calls ?? []) {
        let input = tc.function?.arguments;
        try { input = JSON.parse(input); } catch { /* kept as text */ }
        const call = { id: tc.id, tool: tc.function?.name, input, text: null, isError: false };
        calls.push(call);
        byId.set(tc.id, call);
      }
      if (m.role === 'tool' && byId.has(m.tool_call_id)) {
        const call = byId.get(m.tool_call_id);
        call.text = contentText(m.content);
        call.decision = 'allowed';
      }
    }
    return calls;
  });
}

const copilot = {
  name: 'copilot',
  initName: 'copilot-cli',
  program: () => path.join(modules, '@github', `copilot-${isMusl() ? 'linuxmusl' : 'linux'}-${arch}`, 'copilot'),
  unavailable(ctx) { return startProblem(this.program(), ctx, { COPILOT_CACHE_HOME: ctx.cacheDir }); },
  shellCall: (command) => ({ tool: 'bash', input: { command, description: 'Run the command' } }),
  prepare() {},
  env: (ctx) => ({
    // Bring-your-own-key mode against the scripted model; no GitHub account.
    COPILOT_OFFLINE: 'true',
    COPILOT_PROVIDER_BASE_URL: `${ctx.server.url}/v1`,
    COPILOT_PROVIDER_TYPE: 'openai',
    COPILOT_PROVIDER_API_KEY: 'dummy',
    COPILOT_MODEL: 'scripted',
    COPILOT_AUTO_UPDATE: 'false',
    // The program unpacks itself on first start; one cache per scenario.
    COPILOT_CACHE_HOME: ctx.cacheDir,
  }),
  command(ctx, prompt, extraArgs) {
    // A scenario of the CLI's own approvals runs without --allow-all-tools.
    const allowAll = ctx.scenario?.allowAllTools === false ? [] : ['--allow-all-tools'];
    return [this.program(), ['-p', prompt, ...allowAll, '--output-format', 'json', ...extraArgs]];
  },
  /// A call refused by a --deny-tool rule or by a hook reads as denied; one
  /// the CLI would ask about is refused in prompt mode with its own wording.
  calls(requests) {
    const calls = chatCalls(requests);
    for (const c of calls) {
      if (c.text === null) continue;
      if (/^(Permission to run this tool was denied|Denied by preToolUse hook)/.test(c.text)) c.decision = 'denied';
      else if (/^Permission denied because no interactive user response was available/.test(c.text)) c.decision = 'asked';
    }
    return calls;
  },
};

const pi = {
  name: 'pi',
  initName: 'pi',
  cli: () => path.join(modules, '@mariozechner', 'pi-coding-agent', 'dist', 'cli.js'),
  unavailable(ctx) {
    if (!fs.existsSync(this.cli())) return 'Pi is not installed (run scripts/setup.sh --tests)';
    fs.mkdirSync(ctx.probeHome, { recursive: true });
    const r = spawnSync(process.execPath, [this.cli(), '--version'], { encoding: 'utf8', timeout: 60000,
      env: { PATH: process.env.PATH, HOME: ctx.probeHome, TMPDIR: ctx.probeHome, PI_OFFLINE: '1' } });
    if (r.status !== 0) return `pi --version exited ${r.status}: ${(r.stderr || '').trim().slice(0, 200)}`;
    return null;
  },
  shellCall: (command) => ({ tool: 'bash', input: { command } }),
  prepare(ctx) {
    const dir = path.join(ctx.home, '.pi', 'agent');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'models.json'), JSON.stringify({
      providers: { scripted: { baseUrl: `${ctx.server.url}/v1`, api: 'openai-completions', apiKey: 'dummy',
        compat: { supportsDeveloperRole: false, supportsReasoningEffort: false }, models: [{ id: 'scripted' }] } },
    }, null, 2) + '\n');
  },
  env: () => ({ PI_OFFLINE: '1', PI_TELEMETRY: '0' }),
  command(ctx, prompt, extraArgs) {
    return [process.execPath, [this.cli(), '-p', '--mode', 'json', '--offline', '--provider', 'scripted',
      '--model', 'scripted', ...extraArgs, prompt]];
  },
  calls: chatCalls,
};

export const agents = { claude, codex, copilot, pi };
