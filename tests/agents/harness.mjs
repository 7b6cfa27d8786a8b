// Runs one scenario twice, without Drov (the control) and after `drov init`,
// each time in a private HOME with a small git repository as the working
// directory, and compares what the agent did and what the model was shown.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { spawn, spawnSync } from 'node:child_process';
import { startModelServer } from './model_server.mjs';

const gitEnv = { GIT_AUTHOR_NAME: 'Test', GIT_AUTHOR_EMAIL: 'test@example.invalid', GIT_COMMITTER_NAME: 'Test',
  GIT_COMMITTER_EMAIL: 'test@example.invalid' };

/// Runs a program to its end (bounded), in its own process group; returns
/// its exit code, output and whether the time limit ended it.
export function runProcess(file, args, { cwd, env, timeoutMs = 60000, input } = {}) {
  return new Promise((resolve) => {
    const child = spawn(file, args, { cwd, env, detached: true, stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    let timedOut = false;
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    if (input !== undefined) child.stdin.end(input);
    const killGroup = () => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ } };
    const timer = setTimeout(() => { timedOut = true; killGroup(); }, timeoutMs);
    let finished = false;
    const finish = (result) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      // Whatever the agent left behind in its group (a background command) ends with the run.
      killGroup();
      resolve({ stdout, stderr, timedOut, ...result });
    };
    child.on('error', (e) => finish({ code: -1, signal: null, stderr: stderr + e.message }));
    child.on('close', (code, signal) => finish({ code, signal }));
    // A descendant that left the group may hold the pipes open: the run
    // ends shortly after the program itself.
    child.on('exit', (code, signal) => setTimeout(() => {
      child.stdout.destroy();
      child.stderr.destroy();
      finish({ code, signal });
    }, 3000).unref());
  });
}

/// SHA-256 of every regular file and link under `dir`, by relative path.
export function hashTree(dir, skip = () => false) {
  const out = new Map();
  const walk = (abs, rel) => {
    for (const e of fs.readdirSync(abs, { withFileTypes: true })) {
      const r = rel ? `${rel}/${e.name}` : e.name;
      if (skip(r)) continue;
      const a = path.join(abs, e.name);
      if (e.isDirectory()) walk(a, r);
      else if (e.isSymbolicLink()) out.set(r, `link:${fs.readlinkSync(a)}`);
      else if (e.isFile()) out.set(r, crypto.createHash('sha256').update(fs.readFileSync(a)).digest('hex'));
    }
  };
  walk(dir, '');
  return out;
}

/// The differences between two hashed trees, as readable lines.
export function treeDifferences(before, after) {
  const lines = [];
  for (const [k, v] of before) {
    if (!after.has(k)) lines.push(`removed ${k}`);
    else if (after.get(k) !== v) lines.push(`changed ${k}`);
  }
  for (const k of after.keys()) if (!before.has(k)) lines.push(`added ${k}`);
  return lines;
}

/// The context of one run: where things are and small helpers for set-up.
class RunContext {
  constructor({ scenario, agent, mode, root, drov, cacheDir }) {
    Object.assign(this, { scenario, agent, mode, root, drov, cacheDir });
    this.home = path.join(root, 'home');
    this.repo = path.join(this.home, 'repo');
    this.cwd = path.join(this.repo, scenario.cwd ?? '');
    this.binDir = path.join(root, 'bin');
    this.tmp = path.join(root, 'tmp');
  }

  get withDrov() { return this.mode === 'drov'; }

  write(rel, text, base = this.repo) {
    const file = path.join(base, rel);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
    return file;
  }

  writeHome(rel, text) { return this.write(rel, text, this.home); }

  git(...args) {
    const r = spawnSync('git', args, { cwd: this.repo, env: { ...this.env, ...gitEnv }, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`git ${args.join(' ')}: ${r.stderr}`);
    return r.stdout;
  }

  commit(message = 'work') { this.git('add', '-A'); this.git('commit', '-q', '-m', message); }

  /// Runs drov as the user would, from the working directory.
  runDrov(args, timeoutMs = 60000) {
    return runProcess(path.join(this.binDir, 'drov'), args, { cwd: this.cwd, env: this.env, timeoutMs });
  }

  /// Runs the agent's program with other arguments (e.g. `claude mcp list`).
  runAgentProgram(args, timeoutMs = 60000) {
    const [file, baseArgs] = this.agent.command(this, '', []);
    const prefix = file === process.execPath ? [baseArgs[0]] : [];
    return runProcess(file, [...prefix, ...args], { cwd: this.cwd, env: this.env, timeoutMs });
  }
}

/// The machine's search path without a `drov` of the user's: a folder that
/// holds one stands in as a folder of links to everything else in it, so a
/// run finds Drov only where the scenario puts it, and every other program
/// as before.
function pathWithoutDrov(searchPath, root) {
  return (searchPath ?? '').split(':').filter(Boolean).map((dir, i) => {
    let entries;
    try {
      if (!fs.existsSync(path.join(dir, 'drov'))) return dir;
      entries = fs.readdirSync(dir);
    } catch { return dir; }
    const mirror = path.join(root, 'path', String(i));
    fs.mkdirSync(mirror, { recursive: true });
    for (const e of entries) if (e !== 'drov') fs.symlinkSync(path.join(dir, e), path.join(mirror, e));
    return mirror;
  });
}

function baseEnv(ctx) {
  const onPath = ctx.withDrov && ctx.scenario.drovOnPath !== false;
  const dirs = [...(onPath ? [ctx.binDir] : []), ...(ctx.agent.pathDirs?.() ?? []),
    ...pathWithoutDrov(process.env.PATH, ctx.root)];
  return {
    HOME: ctx.home,
    PATH: dirs.join(':'),
    USER: process.env.USER ?? 'root',
    LOGNAME: process.env.LOGNAME ?? 'root',
    SHELL: '/bin/bash',
    LANG: 'C.UTF-8',
    TERM: 'dumb',
    TMPDIR: ctx.tmp,
    NO_COLOR: '1',
    // Nothing the agents may try to fetch from a package registry leaves the machine.
    npm_config_registry: 'http://127.0.0.1:9/',
    npm_config_offline: 'true',
    ...ctx.agent.env(ctx),
  };
}

/// One run of a scenario: set-up, optional `drov init`, the agent's session,
/// then what the model was shown.
export async function runOnce(scenario, agent, mode, { drov, workDir, cacheDir }) {
  const root = path.join(workDir, mode);
  fs.rmSync(root, { recursive: true, force: true });
  const ctx = new RunContext({ scenario, agent, mode, root, drov, cacheDir });
  for (const d of [ctx.repo, ctx.tmp, ctx.binDir]) fs.mkdirSync(d, { recursive: true });
  if (ctx.withDrov) fs.symlinkSync(drov, path.join(ctx.binDir, 'drov'));

  const turns = scenario.turns(agent, ctx);
  ctx.server = await startModelServer(turns, path.join(root, 'requests.jsonl'));
  try {
    ctx.env = { ...baseEnv(ctx), ...(scenario.env?.(ctx) ?? {}) };
    ctx.git('init', '-q', '-b', 'main');
    ctx.write('README.md', '# Sample\n\nA small repository for the agent to work in.\n');
    ctx.commit('initial');
    await scenario.setup?.(ctx);
    fs.mkdirSync(ctx.cwd, { recursive: true });
    agent.prepare(ctx);
    await scenario.beforeInit?.(ctx);

    const run = { mode, root };
    if (ctx.withDrov) {
      const init = await ctx.runDrov(['init', '--agent', agent.initName, ...(scenario.initArgs ?? [])]);
      fs.writeFileSync(path.join(root, 'init.log'), init.stdout + init.stderr);
      run.init = init;
      if (init.code !== 0) {
        run.problem = `drov init exited ${init.code}: ${(init.stderr || init.stdout).trim().slice(0, 300)}`;
        return run;
      }
    }
    await scenario.beforeSession?.(ctx, run);

    const [file, args] = agent.command(ctx, scenario.prompt ?? 'Do the task.', scenario.args?.(ctx) ?? []);
    const session = await runProcess(file, args, { cwd: ctx.cwd, env: ctx.env, timeoutMs: scenario.timeoutMs ?? 120000 });
    fs.writeFileSync(path.join(root, 'agent.stdout'), session.stdout);
    fs.writeFileSync(path.join(root, 'agent.stderr'), session.stderr);
    Object.assign(run, { session, requests: ctx.server.requests, calls: agent.calls(ctx.server.requests, session.stdout) });
    for (const c of run.calls) if (c.text) c.text = c.text.split(root).join('<root>');
    run.after = await scenario.after?.(ctx, run);
    run.exists = (rel) => fs.existsSync(path.join(ctx.repo, rel));
    return run;
  } finally {
    await ctx.server.close();
  }
}

/// What the model saw of a run, in one line per call, for the report.
export function describeRun(run) {
  if (run.problem) return run.problem;
  const s = run.session;
  const head = `agent exit ${s.timedOut ? 'timed out' : s.code ?? s.signal}`;
  const calls = run.calls.map((c) => {
    const text = c.text === null ? '(no result)' : JSON.stringify(c.text.length > 240 ? `${c.text.slice(0, 240)}…` : c.text);
    return `${c.tool} ${c.decision ?? '?'}${c.isError ? ' error' : ''}: ${text}`;
  });
  return [head, ...calls].join('\n    ');
}
