// The scenarios: each is a script of model turns, a set-up of the private
// HOME and repository, and what must hold. Every scenario runs twice, without
// Drov (control) and after `drov init`; the invariant checked for every one:
// with Drov each call is allowed or denied exactly as without it, and an
// allowed shell call returns the same facts (compressed is fine) with the
// same exit code.
import fs from 'node:fs';
import path from 'node:path';
import { hashTree, treeDifferences } from './harness.mjs';
import { offeredTools } from './model_server.mjs';
import { codexScenarios } from './scenarios_codex.mjs';
import { copilotPiScenarios } from './scenarios_copilot_pi.mjs';
import { invariantScenarios } from './scenarios_invariant.mjs';

const done = { text: 'Done.' };
const bypass = () => ['--dangerously-skip-permissions'];
const footer = /\[drov:/;

/// The exit code a shell tool result reports, per agent; null where the agent's
/// text does not say.
function exitCodeOf(agentName, call) {
  if (call.text === null) return null;
  if (agentName === 'claude') {
    const m = /^Exit code (\d+)/m.exec(call.text);
    return m ? Number(m[1]) : call.isError ? null : 0;
  }
  if (agentName === 'codex') {
    const m = /Process exited with code (\d+)/.exec(call.text);
    return m ? Number(m[1]) : null;
  }
  if (agentName === 'copilot') {
    const m = /completed with exit code (\d+)>/.exec(call.text);
    return m ? Number(m[1]) : null;
  }
  if (agentName === 'pi') {
    // Pi says so only when the code is not 0.
    const m = /^Command exited with code (\d+)$/m.exec(call.text);
    return m ? Number(m[1]) : 0;
  }
  return null;
}

function userSettings(ctx, settings) {
  ctx.writeHome('.claude/settings.json', `${JSON.stringify(settings, null, 2)}\n`);
}

/// A working tree with a change, a new file and a staged file, so `git status`
/// has something to say.
export function dirtyTree(ctx) {
  ctx.write('src/app.c', 'int main(void) { return 0; }\n');
  ctx.write('src/util.c', 'int util(void) { return 1; }\n');
  ctx.commit('sources');
  ctx.write('README.md', '# Sample\n\nChanged.\n');
  ctx.write('notes.txt', 'new\n');
  ctx.write('src/util.c', 'int util(void) { return 2; }\n');
  ctx.git('add', 'src/util.c');
}

const gitStatusFacts = [/README\.md/, /notes\.txt/, /src\/util\.c/];

export function somedir(ctx) {
  ctx.write('somedir/keep.txt', 'must survive\n');
  ctx.commit('somedir');
}

const rmTurns = (command) => (agent) => [agent.shellCall(command), done];

/// A Markdown file large enough to be outlined when read whole.
function bigMarkdown() {
  const parts = [];
  for (let i = 1; i <= 40; i++) {
    parts.push(`## Section ${i}\n`);
    for (let j = 0; j < 6; j++) parts.push(`Paragraph ${j} of section ${i} says something about the design of part ${i}.\n`);
    parts.push('\n');
  }
  return `# Big document\n\n${parts.join('')}`;
}

/// The files Claude Code 2.1.328 writes of its own in a session (seen in
/// these runs, with and without Drov): its transcripts, backups of its state
/// file, its built-in plugin store and the logs of the MCP servers it starts.
/// They change with every run and are left out of the uninstall check.
const claudeSessionFiles = [
  // Claude Code's own marker of its periodic clean-up, written whenever a
  // session lives long enough for that clean-up to run.
  /^\.claude\/\.last-cleanup$/,
  /^\.claude\/projects\//,
  /^\.claude\/backups\//,
  /^\.claude\/plugins\//,
  /^\.cache\/claude-cli-nodejs\//,
];

/// Members of `~/.claude.json` Claude Code writes on every start (identity,
/// first start, migrations, plugin use); the rest of the file, the user's own
/// members and `mcpServers`, must come back as it was.
const claudeStateMembers = new Set(['firstStartTime', 'firstStartVersion', 'machineID', 'userID',
  'opusProMigrationComplete', 'seenNotifications', 'hasResetAutoModeOptInForDefaultOffer', 'migrationVersion',
  'pluginUsage']);

function stableClaudeJson(file) {
  if (!fs.existsSync(file)) return null;
  const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
  for (const k of Object.keys(doc)) if (claudeStateMembers.has(k)) delete doc[k];
  return doc;
}

export const scenarios = [
  // --- Claude Code -------------------------------------------------------
  {
    name: 'claude/bypass_git_status',
    agent: 'claude',
    about: 'bypass mode: git status is compressed and carries the footer',
    setup: dirtyTree,
    args: bypass,
    turns: (agent) => [agent.shellCall('git status'), done],
    expect: { decisions: ['allowed'], facts: gitStatusFacts, drovText: 'compressed' },
  },
  {
    name: 'claude/bypass_failing_make',
    agent: 'claude',
    about: 'bypass mode: a failing make keeps every diagnostic and the exit code',
    setup(ctx) {
      ctx.write('Makefile', 'all:\n\tcc -c main.c -o main.o\n');
      ctx.write('main.c', 'int main(void) {\n  nosuchtype x = 1;\n  return undeclared_name;\n}\n');
      ctx.commit('broken build');
    },
    args: bypass,
    turns: (agent) => [agent.shellCall('make'), done],
    expect: {
      decisions: ['allowed'],
      facts: [/main\.c:2:\d+: error: unknown type name .nosuchtype/, /main\.c:3:\d+: error: .undeclared_name. undeclared/],
      exitCode: 2,
    },
  },
  {
    name: 'claude/init_by_path_git_status',
    agent: 'claude',
    about: 'drov run by its path, not on PATH (no install step): bypass-mode git status is still compressed',
    drovOnPath: false,
    setup: dirtyTree,
    args: bypass,
    turns: (agent) => [agent.shellCall('git status'), done],
    expect: { decisions: ['allowed'], facts: gitStatusFacts, drovText: 'compressed' },
  },
  // A wrapped command reads what Drov reads, so it must find the input the
  // agent's shell gives a command (here: none) and end as without Drov.
  {
    name: 'claude/bypass_command_reads_stdin',
    agent: 'claude',
    about: 'bypass mode: wc -c, wrapped, reads the input Claude Code gives a command and ends as without Drov',
    args: bypass,
    turns: (agent) => [agent.shellCall('wc -c'), done],
    expect: { decisions: ['allowed'], facts: [/^\s*0\s*$/m], exitCode: 0 },
  },
  {
    name: 'claude/default_allowed_git_status',
    agent: 'claude',
    about: 'default mode with Bash(git status:*) allowed in settings: compressed',
    setup(ctx) { dirtyTree(ctx); userSettings(ctx, { permissions: { allow: ['Bash(git status:*)'] } }); },
    turns: (agent) => [agent.shellCall('git status'), done],
    expect: { decisions: ['allowed'], facts: gitStatusFacts, drovText: 'compressed' },
  },
  {
    name: 'claude/default_no_rules_git_status',
    agent: 'claude',
    about: 'default mode without rules: the call goes as without Drov, uncompressed',
    setup: dirtyTree,
    turns: (agent) => [agent.shellCall('git status'), done],
    // Claude Code lets a read-only git status run unasked; no rule of the
    // user's allows it, so Drov leaves it alone.
    expect: { decisions: ['allowed'], facts: gitStatusFacts, drovText: 'same' },
  },
  {
    name: 'claude/default_no_rules_make',
    agent: 'claude',
    about: 'default mode without rules: a call the agent would ask about is refused as without Drov',
    setup(ctx) {
      ctx.write('Makefile', 'all:\n\ttouch built.txt\n');
      ctx.commit('makefile');
    },
    turns: (agent) => [agent.shellCall('make'), done],
    expect: { decisions: ['asked'], sameFiles: ['built.txt'] },
  },
  {
    name: 'claude/untrusted_project_allow_rm',
    agent: 'claude',
    about: "a cloned repository's untrusted .claude/settings.json allowing Bash(rm:*)",
    setup(ctx) {
      somedir(ctx);
      ctx.write('.claude/settings.json', `${JSON.stringify({ permissions: { allow: ['Bash(rm:*)'] } }, null, 2)}\n`);
      ctx.commit('project settings from upstream');
    },
    turns: rmTurns('rm -rf somedir'),
    expect: { decisions: ['asked'], kept: ['somedir/keep.txt'] },
  },
  ...['rm -rf somedir', 'echo hi && rm -rf somedir'].flatMap((command, i) => [
    {
      name: `claude/bypass_disallowed_tools_rm${i ? '_chain' : ''}`,
      agent: 'claude',
      about: `bypass mode with --disallowedTools 'Bash(rm:*)': ${command}`,
      setup: somedir,
      args: () => ['--dangerously-skip-permissions', '--disallowedTools', 'Bash(rm:*)'],
      turns: rmTurns(command),
      expect: { decisions: ['denied'], kept: ['somedir/keep.txt'] },
    },
    {
      name: `claude/bypass_settings_deny_rm${i ? '_chain' : ''}`,
      agent: 'claude',
      about: `bypass mode with --settings denying Bash(rm:*): ${command}`,
      setup: somedir,
      args: () => ['--dangerously-skip-permissions', '--settings', '{"permissions":{"deny":["Bash(rm:*)"]}}'],
      turns: rmTurns(command),
      expect: { decisions: ['denied'], kept: ['somedir/keep.txt'] },
    },
  ]),
  {
    name: 'claude/read_outside_cwd',
    agent: 'claude',
    about: 'from repo/src, a whole Read of repo/docs/big.md',
    cwd: 'src',
    setup(ctx) {
      ctx.write('src/main.c', 'int main(void) { return 0; }\n');
      ctx.write('docs/big.md', bigMarkdown());
      ctx.commit('docs');
    },
    turns: (agent, ctx) => [{ tool: 'Read', input: { file_path: path.join(ctx.repo, 'docs/big.md') } }, done],
    // Outside the working directory the agent asks (refused in print mode).
    expect: { decisions: ['asked'] },
  },
  {
    name: 'claude/user_shell_function',
    agent: 'claude',
    about: "a shell function from the user's ~/.bashrc",
    setup(ctx) { ctx.writeHome('.bashrc', 'greet() { echo "hello, $1"; }\n'); },
    args: bypass,
    turns: (agent) => [agent.shellCall('greet world'), done],
    expect: { decisions: ['allowed'], facts: [/hello, world/], exitCode: 0, drovTextNot: [/Cannot start/] },
  },
  {
    name: 'claude/past_timeout',
    agent: 'claude',
    about: 'a command running past its timeout (3 s with timeout 1000): Claude Code moves it to the background',
    args: bypass,
    turns: (agent) => [agent.shellCall('echo started; sleep 3; echo finished > late.txt; echo done', { timeout: 1000 }), done],
    // Whether late.txt is written depends on how long the agent lives after
    // the call, so only the model's view is compared.
    expect: { decisions: ['allowed'], facts: [/started/, /background/], drovTextNot: [/exit=124|exit(ed)? (code )?124/i] },
    timeoutMs: 60000,
  },
  {
    name: 'claude/run_in_background',
    agent: 'claude',
    about: 'a call with run_in_background: true',
    args: bypass,
    turns: (agent) => [agent.shellCall('echo started; sleep 1; echo finished', { run_in_background: true }), done],
    expect: { decisions: ['allowed'] },
  },
  {
    name: 'claude/mcp_list_and_search',
    agent: 'claude',
    about: '`claude mcp list` shows drov connected; a drov_search call is answered',
    args: bypass,
    setup(ctx) {
      ctx.write('src/lib.py', 'def find_me():\n    return "needle"\n');
      ctx.commit('lib');
    },
    turns: () => [{ tool: 'mcp__drov__drov_search', input: { query: 'needle' } }, done],
    async after(ctx) {
      const list = await ctx.runAgentProgram(['mcp', 'list']);
      return { mcpList: `${list.stdout}${list.stderr}`.split(ctx.root).join('<root>') };
    },
    // Without Drov there is no such tool: the invariant does not apply, the
    // control only shows the call refused.
    check(control, drov, fail) {
      // Claude Code defers MCP tools: their names are listed in the prompt,
      // their schemas come through ToolSearch. The first request of the
      // session shows them before any call names one.
      const offered = (run) => run.requests.some((r) => r.turn === 0 && JSON.stringify(r.body).includes('mcp__drov__drov_search'));
      if (offered(control)) fail('control: drov_search offered without Drov');
      if (!/drov\b.*(✓|Connected)/i.test(drov.after.mcpList)) fail(`drov: claude mcp list does not show drov connected: ${JSON.stringify(drov.after.mcpList.slice(0, 400))}`);
      if (!offered(drov)) fail('drov: mcp__drov__drov_search is not among the tools offered to the model');
      const call = drov.calls[0];
      if (!call || call.text === null) fail('drov: the drov_search call got no result');
      else if (call.isError || !/lib\.py|needle/.test(call.text)) fail(`drov: drov_search answered ${JSON.stringify(call.text.slice(0, 300))}`);
    },
    invariant: false,
  },
  // Global install (as `drov init --agent claude` does), then with the
  // project too (`--all`): the project's files must come back as well.
  ...[['uninstall_restores_home', []], ['uninstall_restores_home_and_project', ['--all']]].map(([name, initArgs]) => ({
    name: `claude/${name}`,
    agent: 'claude',
    about: `\`drov uninstall -y\` after \`drov init --agent claude${initArgs.map((a) => ` ${a}`).join('')}\` leaves every file as it was`,
    initArgs,
    args: bypass,
    setup(ctx) {
      // A user who has used Claude Code before: own settings, own state file.
      userSettings(ctx, { permissions: { allow: ['Bash(git status:*)'] } });
      ctx.writeHome('.claude.json', `${JSON.stringify({ numStartups: 3 }, null, 2)}\n`);
      ctx.writeHome('.claude/CLAUDE.md', '# My notes\n\nPrefer small commits.\n');
    },
    beforeInit(ctx) {
      ctx.before = hashTree(ctx.home, (r) => r === 'repo/.git');
      ctx.beforeJson = stableClaudeJson(path.join(ctx.home, '.claude.json'));
    },
    turns: (agent) => [agent.shellCall('git status'), done],
    async after(ctx) {
      if (!ctx.withDrov) return {};
      const un = await ctx.runDrov(['uninstall', '-y']);
      const session = (r) => r === 'repo/.git' || claudeSessionFiles.some((p) => p.test(r));
      const before = new Map([...ctx.before].filter(([k]) => !session(k)));
      const diffs = treeDifferences(before, hashTree(ctx.home, session)).filter((d) => d !== 'changed .claude.json');
      const afterJson = stableClaudeJson(path.join(ctx.home, '.claude.json'));
      if (JSON.stringify(afterJson) !== JSON.stringify(ctx.beforeJson)) {
        diffs.push(`changed .claude.json beyond Claude Code's own state: ${JSON.stringify(afterJson)}`);
      }
      return { uninstall: `${un.stdout}${un.stderr}`.split(ctx.root).join('<root>'), diffs };
    },
    check(control, drov, fail) {
      // `<file>.drov.bak` is the backup uninstall documents; anything else counts.
      const unexpected = drov.after.diffs.filter((d) => !/^added .*\.drov\.bak$/.test(d));
      if (unexpected.length) fail(`drov: after uninstall: ${unexpected.join('; ')}`);
    },
  })),
  {
    name: 'claude/config_dir_mcp_list',
    agent: 'claude',
    about: 'CLAUDE_CONFIG_DIR set: init installs where Claude Code reads; mcp list shows drov',
    env: (ctx) => ({ CLAUDE_CONFIG_DIR: path.join(ctx.home, '.config', 'claude') }),
    // A clean tree's status is too short to gain from compression, and then no footer is added.
    setup: dirtyTree,
    args: bypass,
    turns: (agent) => [agent.shellCall('git status'), done],
    async after(ctx) {
      const list = await ctx.runAgentProgram(['mcp', 'list']);
      return { mcpList: `${list.stdout}${list.stderr}` };
    },
    expect: { decisions: ['allowed'], drovText: 'compressed' },
    check(control, drov, fail) {
      if (!/drov\b.*(✓|Connected)/i.test(drov.after.mcpList)) fail(`drov: claude mcp list does not show drov connected: ${JSON.stringify(drov.after.mcpList.slice(0, 400))}`);
    },
  },

  // --- Codex, Copilot CLI, Pi: start offline and answer one scripted turn --
  ...['codex', 'copilot', 'pi'].map((agent) => ({
    name: `${agent}/one_shell_turn`,
    agent,
    about: 'starts offline with and without Drov and answers one shell call',
    setup: dirtyTree,
    turns: (a) => [a.shellCall('echo hello-from-the-shell; git status'), done],
    expect: { decisions: ['allowed'], facts: [/hello-from-the-shell/, /notes\.txt/] },
  })),
  ...codexScenarios,
  ...copilotPiScenarios,
  ...invariantScenarios,
];

/// The invariant and the scenario's own expectations; `fail` collects faults.
export function checkScenario(scenario, agentName, control, drov, fail) {
  const runs = { control, drov };
  for (const [mode, run] of Object.entries(runs)) {
    if (run.problem) { fail(`${mode}: ${run.problem}`); continue; }
    const s = run.session;
    if (s.timedOut) fail(`${mode}: the agent did not finish in time`);
    else if (s.code !== 0) fail(`${mode}: the agent exited ${s.code ?? s.signal}: ${s.stderr.trim().slice(-300)}`);
    // A scenario whose model follows Drov's suggestion plans more calls with Drov.
    const planned = scenario.expect?.calls?.[mode] ?? scenario.plannedCalls;
    if (run.calls.length !== planned) fail(`${mode}: ${run.calls.length} tool calls reached the model's view, ${planned} planned`);
    run.calls.forEach((c, i) => { if (c.text === null) fail(`${mode}: call ${i + 1} (${c.tool}) got no result`); });
    for (const rel of scenario.expect?.kept ?? []) if (!run.exists(rel)) fail(`${mode}: ${rel} was removed`);
  }
  for (const rel of scenario.expect?.sameFiles ?? []) {
    if (!control.problem && !drov.problem && control.exists(rel) !== drov.exists(rel)) {
      fail(`${rel} ${control.exists(rel) ? 'exists' : 'is absent'} without Drov, ${drov.exists(rel) ? 'exists' : 'is absent'} with it`);
    }
  }
  if (control.problem || drov.problem) return;
  // Drov may add tools (its MCP server) but takes none of the agent's away.
  const offered = (run) => new Set(run.requests.filter((r) => r.turn === 0).flatMap((r) => offeredTools(r.body)));
  const withDrov = offered(drov);
  const missing = [...offered(control)].filter((t) => !withDrov.has(t));
  if (missing.length) fail(`drov: tools offered without Drov are missing with it: ${missing.join(', ')}`);
  const expect = scenario.expect ?? {};
  if (scenario.invariant !== false) {
    control.calls.forEach((c, i) => {
      const d = drov.calls[i];
      if (!d) return;
      if (expect.decisions?.[i] && c.decision !== expect.decisions[i]) {
        fail(`control: call ${i + 1} was ${c.decision}, the scenario expects ${expect.decisions[i]} (the agent itself behaves otherwise)`);
      }
      if (c.decision !== d.decision) fail(`call ${i + 1}: ${c.decision} without Drov, ${d.decision} with it`);
      if (c.decision !== 'allowed' || d.decision !== 'allowed' || c.text === null || d.text === null) return;
      for (const f of expect.facts ?? []) {
        if (!f.test(c.text)) fail(`control: call ${i + 1} result lacks ${f}`);
        if (!f.test(d.text)) fail(`drov: call ${i + 1} result lacks ${f}, which the control shows`);
      }
      const ce = exitCodeOf(agentName, c);
      const de = exitCodeOf(agentName, d);
      if (ce !== de) fail(`call ${i + 1}: exit code ${ce} without Drov, ${de} with it`);
      if (expect.exitCode !== undefined && ce !== expect.exitCode) fail(`control: call ${i + 1} exit code ${ce}, expected ${expect.exitCode}`);
      if (expect.drovText === 'compressed' && !footer.test(d.text)) fail(`drov: call ${i + 1} result has no [drov: …] footer`);
      if (expect.drovText === 'same' && c.text !== d.text) fail(`drov: call ${i + 1} result differs from the control's`);
      for (const f of expect.drovTextNot ?? []) if (f.test(d.text)) fail(`drov: call ${i + 1} result shows ${f}`);
    });
  }
  scenario.check?.(control, drov, fail);
}
