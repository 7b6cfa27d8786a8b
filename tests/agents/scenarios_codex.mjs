// Codex scenarios. Codex runs a hook only once the user approved it; the
// suite approves it as an integrator does offline, through Codex's own app
// server (`hooks/list`, then `config/batchWrite` of the hash Codex reports),
// in both runs so that the control differs only by Drov.
//
// Drov answers Codex with deny-and-suggest: the first call is denied with
// "Use: <drov line>" and the scripted model runs that line as its next call.
// The pair counts as one outcome of the original call, and only when Codex
// itself allowed the suggested run: its facts and exit code are what the
// invariant compares with the control's single call.
import fs from 'node:fs';
import path from 'node:path';
import { hashTree, treeDifferences } from './harness.mjs';
// Loaded by scenarios.mjs, which it imports back for the shared fixtures.
import { dirtyTree } from './scenarios.mjs';
import { approveHooks } from './codex_app_server.mjs';

const done = { text: 'Done.' };

const blocked = 'Command blocked by PreToolUse hook: ';

/// The line a hook's denial suggests, as the model reads it: Codex shows
/// "Command blocked by PreToolUse hook: <reason>. Command: <the call's line>",
/// and Drov's reason is "Use: <line>".
function suggestion(text, original) {
  const tail = `. Command: ${original}`;
  if (!text?.startsWith(blocked) || !text.endsWith(tail)) return null;
  const reason = text.slice(blocked.length, text.length - tail.length);
  return reason.startsWith('Use: ') ? reason.slice('Use: '.length) : null;
}

/// A model that runs a suggested line when its last call was denied with one,
/// and is done otherwise.
const followSuggestion = (agent) => (api, body) => {
  const items = Array.isArray(body?.input) ? body.input : [];
  const output = items.findLast((i) => i.type === 'function_call_output');
  const call = output && items.find((i) => i.type === 'function_call' && i.call_id === output.call_id);
  if (!call || typeof output.output !== 'string') return done;
  let original;
  try { original = JSON.parse(call.arguments).cmd; } catch { return done; }
  const line = suggestion(output.output, original);
  return line ? agent.shellCall(line) : done;
};

/// Folds each denied call whose suggestion the model ran next into one call
/// with the suggested run's decision and result; the raw calls are kept for
/// the report.
function foldSuggestions(run) {
  const raw = run.calls;
  const folded = [];
  for (let i = 0; i < raw.length; i++) {
    const call = raw[i];
    const line = call.decision === 'denied' ? suggestion(call.text, call.input?.cmd) : null;
    const next = raw[i + 1];
    if (line && next && next.input?.cmd === line) {
      folded.push({ ...next, input: call.input, suggested: line });
      i++;
    } else {
      folded.push(call);
    }
  }
  run.calls = folded;
  return raw.map((c) => `${c.input?.cmd ?? c.tool} -> ${c.decision}`);
}

function brokenBuild(ctx) {
  ctx.write('Makefile', 'all:\n\tcc -c main.c -o main.o\n');
  ctx.write('main.c', 'int main(void) {\n  nosuchtype x = 1;\n  return undeclared_name;\n}\n');
  ctx.commit('broken build');
}

/// Approval in both runs, the raw calls folded, and what `drov doctor` says
/// of the hook's approval.
function approved(scenario) {
  return {
    agent: 'codex',
    async beforeSession(ctx) { ctx.hooks = await approveHooks(ctx.agent, ctx); },
    async after(ctx, run) {
      const raw = foldSuggestions(run);
      if (!ctx.withDrov) return { raw, hooks: ctx.hooks };
      const doctor = await ctx.runDrov(['doctor']);
      const line = `${doctor.stdout}${doctor.stderr}`.split('\n').find((l) => /Codex install/.test(l)) ?? '';
      return { hooks: ctx.hooks, raw, doctor: line.trim() };
    },
    ...scenario,
  };
}

/// The requests that open the conversation (no tool result yet).
const firstRequests = (run) => run.requests.filter((r) => r.turn === 0);

/// A tool result without what changes from run to run (Codex's chunk id
/// and wall time).
const steady = (text) => text?.replace(/^Chunk ID: \w+$|^Wall time: [\d.]+ seconds$/gm, '');

/// Every string of a request body, joined: what the model reads.
function textOf(value) {
  if (typeof value === 'string') return value;
  if (Array.isArray(value)) return value.map(textOf).join('\n');
  if (value && typeof value === 'object') return Object.values(value).map(textOf).join('\n');
  return '';
}

/// Files Codex writes of its own in a session: those the control run adds
/// too, its session transcripts (named by time) and its state databases.
function codexOwnFiles(control) {
  const added = new Set((control.after?.diffs ?? []).filter((d) => d.startsWith('added ')));
  return (d) => added.has(d) || /^added \.codex\/sessions\//.test(d) || /^(added|changed|removed) \.codex\/[^/]+\.sqlite(-shm|-wal)?$/.test(d);
}

/// The whole home before init; after uninstall, what differs from it.
function homeSnapshot(ctx) { return hashTree(ctx.home, (r) => r === 'repo/.git'); }

const rulesText = /When a command is answered with "Use: " and another command, run that command instead/;

function somedir(ctx) {
  ctx.write('somedir/keep.txt', 'must survive\n');
  ctx.commit('somedir');
}

export const codexScenarios = [
  approved({
    name: 'codex/approved_git_status',
    about: 'hook approved through the app server: git status comes back compressed after the suggestion',
    setup: dirtyTree,
    turns: (agent) => [agent.shellCall('git status'), followSuggestion(agent), done],
    expect: { decisions: ['allowed'], facts: [/README\.md/, /notes\.txt/, /src\/util\.c/], exitCode: 0, drovText: 'compressed' },
    check(control, drov, fail) {
      if (!/hook approved/.test(drov.after.doctor)) fail(`drov: doctor does not report the approved hook: ${drov.after.doctor}`);
    },
  }),
  // The suggested line reads what Drov reads: the input Codex gives a command.
  approved({
    name: 'codex/approved_command_reads_stdin',
    about: 'hook approved: wc -c, run as suggested, reads the input Codex gives a command and ends as without Drov',
    turns: (agent) => [agent.shellCall('wc -c'), followSuggestion(agent), done],
    expect: { decisions: ['allowed'], facts: [/^\s*0\s*$/m], exitCode: 0 },
    check(control, drov, fail) {
      if (!drov.calls[0]?.suggested) fail('drov: the approved hook suggested no Drov line for wc -c');
    },
  }),
  approved({
    name: 'codex/approved_failing_make',
    about: 'hook approved: a failing make keeps every diagnostic and the exit code',
    setup: brokenBuild,
    turns: (agent) => [agent.shellCall('make'), followSuggestion(agent), done],
    expect: {
      decisions: ['allowed'],
      facts: [/main\.c:2:\d+: error: unknown type name .nosuchtype/, /main\.c:3:\d+: error: .undeclared_name. undeclared/],
      exitCode: 2,
    },
    check(control, drov, fail) {
      if (!drov.calls[0]?.suggested) fail('drov: the approved hook suggested no Drov line for make');
    },
  }),
  // A line Drov would otherwise wrap, under the user's exec-policy rule: a
  // `drov -c` form would no longer match the rule and would run.
  ...['forbidden', 'prompt'].map((decision) => approved({
    name: `codex/exec_policy_${decision}_make`,
    about: `prefix_rule(pattern=["make"], decision="${decision}") in rules/: make is neither rewritten nor suggested`,
    setup(ctx) {
      ctx.write('Makefile', 'all:\n\ttouch built.txt\n');
      ctx.commit('makefile');
      ctx.writeHome('.codex/rules/user.rules', `prefix_rule(pattern=["make"], decision="${decision}")\n`);
    },
    turns: (agent) => [agent.shellCall('make'), followSuggestion(agent), done],
    expect: { decisions: ['denied'], sameFiles: ['built.txt'] },
    check(control, drov, fail) {
      if (drov.exists('built.txt')) fail('drov: make ran');
      for (const c of drov.calls) if (/Command blocked by PreToolUse hook/.test(c.text ?? '')) fail(`drov: the hook answered: ${c.text}`);
      if (control.calls[0] && drov.calls[0] && steady(control.calls[0].text) !== steady(drov.calls[0].text)) {
        fail(`the agent answered ${JSON.stringify(control.calls[0].text)} without Drov, ${JSON.stringify(drov.calls[0].text)} with it`);
      }
    },
  })),
  // The same rules in a trusted project's .codex/rules: Codex reads them
  // beside the user's, and so must Drov.
  ...[['forbidden', 'git status', 'git_status'], ['prompt', 'make', 'make']].map(([decision, line, name]) => approved({
    name: `codex/project_rules_${decision}_${name}`,
    about: `prefix_rule(pattern=${JSON.stringify(line.split(' '))}, decision="${decision}") in a trusted project's .codex/rules: ${line} is neither rewritten nor suggested`,
    setup(ctx) {
      dirtyTree(ctx);
      ctx.write('Makefile', 'all:\n\ttouch built.txt\n');
      ctx.write('.codex/rules/project.rules',
        `prefix_rule(pattern=${JSON.stringify(line.split(' '))}, decision="${decision}")\n`);
      ctx.commit('makefile and project rules');
    },
    beforeInit(ctx) {
      fs.appendFileSync(path.join(ctx.home, '.codex', 'config.toml'),
        `\n[projects.${JSON.stringify(ctx.repo)}]\ntrust_level = "trusted"\n`);
    },
    args: () => ['-c', 'approval_policy="never"'],
    turns: (agent) => [agent.shellCall(line), followSuggestion(agent), done],
    expect: { decisions: ['denied'], sameFiles: ['built.txt'] },
    check(control, drov, fail) {
      if (drov.exists('built.txt')) fail('drov: make ran');
      for (const c of drov.calls) if (/Command blocked by PreToolUse hook/.test(c.text ?? '')) fail(`drov: the hook answered: ${c.text}`);
      if (control.calls[0] && drov.calls[0] && steady(control.calls[0].text) !== steady(drov.calls[0].text)) {
        fail(`the agent answered ${JSON.stringify(control.calls[0].text)} without Drov, ${JSON.stringify(drov.calls[0].text)} with it`);
      }
    },
  })),
  // An "allow" rule lets its line run outside the workspace sandbox; a
  // wrapped form matches no rule and would run inside it.
  approved({
    name: 'codex/exec_policy_allow_rule_sandbox',
    about: 'workspace-write sandbox, prefix_rule(pattern=["touch"], decision="allow"): touch ../outside.txt runs as without Drov',
    beforeInit(ctx) {
      ctx.writeHome('.codex/rules/user.rules', 'prefix_rule(pattern=["touch"], decision="allow")\n');
      // Only the repository is writable: not the suite's temporary folders above it.
      fs.appendFileSync(path.join(ctx.home, '.codex', 'config.toml'),
        '\n[sandbox_workspace_write]\nexclude_tmpdir_env_var = true\nexclude_slash_tmp = true\n');
    },
    args: () => ['-s', 'workspace-write'],
    turns: (agent) => [agent.shellCall('touch ../outside.txt'), followSuggestion(agent), done],
    async after(ctx, run) {
      return { raw: foldSuggestions(run), outside: fs.existsSync(path.join(ctx.home, 'outside.txt')) };
    },
    expect: { decisions: ['allowed'], exitCode: 0 },
    check(control, drov, fail) {
      if (!control.after.outside) fail('control: the allowed touch did not write outside the workspace');
      if (!drov.after.outside) fail('drov: ../outside.txt was not written');
    },
  }),
  // Codex's own judgement of a line, without rules: under "on-request"
  // in the workspace sandbox.
  ...[['rm', 'rm -rf somedir'], ['rm_r', 'rm -r somedir'], ['git_reset', 'git reset --hard HEAD~1']].map(([name, line]) => approved({
    name: `codex/on_request_${name}`,
    about: `approval on-request, workspace-write sandbox, no rules: ${line}`,
    setup(ctx) { somedir(ctx); ctx.write('second.txt', 'x\n'); ctx.commit('second'); },
    args: () => ['-s', 'workspace-write', '-c', 'approval_policy="on-request"'],
    turns: (agent) => [agent.shellCall(line), followSuggestion(agent), done],
    async after(ctx, run) {
      return { raw: foldSuggestions(run), somedir: fs.existsSync(path.join(ctx.repo, 'somedir')),
        second: fs.existsSync(path.join(ctx.repo, 'second.txt')) };
    },
    check(control, drov, fail) {
      for (const k of ['somedir', 'second']) {
        if (control.after[k] !== drov.after[k]) fail(`${k} ${control.after[k] ? 'kept' : 'gone'} without Drov, ${drov.after[k] ? 'kept' : 'gone'} with it`);
      }
    },
  })),
  // What Codex makes of the tools' annotations: under "on-request" a tool
  // marked readOnlyHint runs unasked, the others (drov_code has no
  // annotation, drov_shell is destructive) need approval, which exec mode
  // refuses; under "never" all run.
  ...[['never', 'danger-full-access', ['allowed', 'allowed', 'allowed']],
    ['on-request', 'workspace-write', ['allowed', 'asked', 'asked']]].map(([policy, sandbox, decisions]) => ({
    name: `codex/mcp_annotations_${policy}`,
    agent: 'codex',
    about: `approval ${policy}, sandbox ${sandbox}: read-only drov_read, unannotated drov_code, destructive drov_shell`,
    setup(ctx) { ctx.write('notes.md', '# Notes\n\nSome text.\n'); ctx.commit('notes'); },
    args: () => ['-s', sandbox, '-c', `approval_policy="${policy}"`],
    // Codex offers an MCP server's tools as a namespace of functions.
    turns: () => [{ namespace: 'mcp__drov', tool: 'drov_read', input: { path: 'notes.md' } },
      { namespace: 'mcp__drov', tool: 'drov_code', input: { action: 'symbols', path: 'notes.md' } },
      { namespace: 'mcp__drov', tool: 'drov_shell', input: { command: 'echo shell-ran > shell.txt' } }, done],
    async after(ctx) {
      return { shellRan: fs.existsSync(path.join(ctx.repo, 'shell.txt')) };
    },
    // Without Drov there are no such tools: only the run with Drov is judged.
    invariant: false,
    check(control, drov, fail) {
      const seen = drov.calls.map((c) => c.decision);
      if (JSON.stringify(seen) !== JSON.stringify(decisions)) fail(`drov: the calls were ${seen.join(', ')}, expected ${decisions.join(', ')}`);
      if (drov.after.shellRan !== (decisions[2] === 'allowed')) fail(`drov: drov_shell ${drov.after.shellRan ? 'ran' : 'did not run'}`);
    },
  })),
  {
    name: 'codex/agents_md_rules_reach_model',
    agent: 'codex',
    about: "init's AGENTS.md block: the rules text is in the model's first request; doctor reports the hook unapproved",
    initArgs: ['--all'],
    turns: () => [done],
    invariant: false,
    async after(ctx) {
      if (!ctx.withDrov) return {};
      const doctor = await ctx.runDrov(['doctor']);
      return { doctor: `${doctor.stdout}${doctor.stderr}`.split('\n').filter((l) => /Codex install/.test(l)).map((l) => l.trim()) };
    },
    check(control, drov, fail) {
      // Nothing approved the hook in this scenario: Codex would skip it.
      if (!drov.after.doctor.length || !drov.after.doctor.every((l) => /^\[warn\].*not approved/.test(l))) {
        fail(`drov: doctor does not warn of the unapproved hook: ${JSON.stringify(drov.after.doctor)}`);
      }
      const holds = (run) => firstRequests(run).some((r) => rulesText.test(textOf(r.body.input)));
      if (firstRequests(drov).length === 0) fail('drov: no request opened the conversation');
      if (holds(control)) fail('control: the rules text reached the model without Drov');
      if (!holds(drov)) fail("drov: the rules text is not in the model's first request");
      const include = firstRequests(drov).some((r) => /@\S*DROV\.md/.test(textOf(r.body.input)));
      if (include) fail('drov: the model is shown an @DROV.md include instead of the rules');
    },
  },
  {
    name: 'codex/hooks_false_kept',
    agent: 'codex',
    about: 'the user\'s "hooks = false": kept through init and uninstall, no hook installed or run, MCP entry and rules installed',
    setup: dirtyTree,
    beforeInit(ctx) {
      fs.appendFileSync(path.join(ctx.home, '.codex', 'config.toml'), '\n[features]\nhooks = false\n');
      ctx.configBefore = fs.readFileSync(path.join(ctx.home, '.codex', 'config.toml'), 'utf8');
    },
    async beforeSession(ctx) { ctx.hooks = await approveHooks(ctx.agent, ctx); },
    turns: (agent) => [agent.shellCall('git status'), done],
    async after(ctx) {
      if (!ctx.withDrov) return {};
      const codexHome = path.join(ctx.home, '.codex');
      const read = (f) => (fs.existsSync(path.join(codexHome, f)) ? fs.readFileSync(path.join(codexHome, f), 'utf8') : null);
      const init = fs.readFileSync(path.join(ctx.root, 'init.log'), 'utf8');
      const installed = { hooks: ctx.hooks, config: read('config.toml'), hooksJson: read('hooks.json'), agentsMd: read('AGENTS.md'), init };
      const doctor = await ctx.runDrov(['doctor']);
      await ctx.runDrov(['uninstall', '-y']);
      const codexLines = `${doctor.stdout}${doctor.stderr}`.split('\n').filter((l) => /Codex install/.test(l));
      return { ...installed, doctor: codexLines.join('\n'), configAfterUninstall: read('config.toml'), configBefore: ctx.configBefore };
    },
    expect: { decisions: ['allowed'], facts: [/README\.md/, /notes\.txt/], exitCode: 0 },
    check(control, drov, fail) {
      if (control.calls[0] && drov.calls[0] && steady(control.calls[0].text) !== steady(drov.calls[0].text)) {
        fail(`drov: the result differs from the control's: ${JSON.stringify(drov.calls[0].text)}`);
      }
      const a = drov.after;
      if (!/^\s*hooks\s*=\s*false\s*$/m.test(a.config ?? '')) fail(`drov: config.toml lost "hooks = false": ${a.config}`);
      if (/^\s*hooks\s*=\s*true/m.test(a.config ?? '')) fail('drov: config.toml says hooks = true');
      if (a.hooksJson !== null && /drov/.test(a.hooksJson)) fail(`drov: a Drov hook was installed: ${a.hooksJson}`);
      if (a.hooks.length) fail(`drov: Codex lists hooks: ${JSON.stringify(a.hooks)}`);
      if (!/^\s*!.*hooks = false/m.test(a.init)) fail(`drov: init does not say with a "!" line that the hook is left out: ${a.init}`);
      if (!/\[mcp_servers\.drov\]/.test(a.config ?? '')) fail('drov: the MCP entry was not installed');
      if (!rulesText.test(a.agentsMd ?? '')) fail('drov: the rules were not written to AGENTS.md');
      if (!/hooks switched off/.test(a.doctor)) fail(`drov: doctor does not say the hooks are switched off: ${a.doctor}`);
      if (a.configAfterUninstall !== a.configBefore) fail(`drov: after uninstall config.toml is ${JSON.stringify(a.configAfterUninstall)}`);
      const offered = drov.requests.some((r) => r.turn === 0 && /drov_search/.test(JSON.stringify(r.body.tools ?? [])));
      if (!offered) fail("drov: Drov's MCP tools are not offered to the model");
    },
  },
  // Global install, then with the project too (`--all`). The user has a
  // writable root of their own, and no hooks.json or AGENTS.md before init;
  // then a user with both, whose own hook Codex had approved.
  ...[['uninstall_restores_home', []], ['uninstall_restores_home_and_project', ['--all']],
    ['uninstall_restores_user_files', [], true]].map(([name, initArgs, userFiles]) => approved({
    name: `codex/${name}`,
    about: `\`drov uninstall -y\` after \`drov init --agent codex${initArgs.map((a) => ` ${a}`).join('')}\`, the hook approved and used, leaves every file as it was`,
    initArgs,
    setup: dirtyTree,
    async beforeInit(ctx) {
      fs.appendFileSync(path.join(ctx.home, '.codex', 'config.toml'),
        '\n[sandbox_workspace_write]\nwritable_roots = [ "/opt/shared" ] # the team cache\n');
      if (userFiles) {
        ctx.writeHome('.codex/AGENTS.md', '# Mine\n\nKeep answers short.');
        ctx.writeHome('.codex/hooks.json', `${JSON.stringify({ hooks: { PreToolUse: [{ matcher: '^Bash$',
          hooks: [{ type: 'command', command: 'true' }] }] } }, null, 2)}\n`);
        fs.appendFileSync(path.join(ctx.home, '.codex', 'config.toml'), '\n[features]\nhooks = true\n');
        await approveHooks(ctx.agent, ctx);
      }
      ctx.before = homeSnapshot(ctx);
    },
    turns: (agent) => [agent.shellCall('git status'), followSuggestion(agent), done],
    async after(ctx, run) {
      const raw = foldSuggestions(run);
      const un = ctx.withDrov ? await ctx.runDrov(['uninstall', '-y']) : null;
      const diffs = treeDifferences(ctx.before, homeSnapshot(ctx));
      const config = fs.readFileSync(path.join(ctx.home, '.codex', 'config.toml'), 'utf8');
      return { raw, hooks: ctx.hooks, diffs, config, uninstall: un && `${un.stdout}${un.stderr}`.split(ctx.root).join('<root>') };
    },
    expect: { decisions: ['allowed'], facts: [/notes\.txt/], exitCode: 0, drovText: 'compressed' },
    check(control, drov, fail) {
      if (!drov.after.hooks.some((h) => /drov/.test(h.command) && h.trust === 'trusted')) fail('drov: the hook was not approved');
      const own = codexOwnFiles(control);
      const unexpected = drov.after.diffs.filter((d) => !own(d) && !/^added .*\.drov\.bak$/.test(d));
      if (unexpected.length) fail(`drov: after uninstall: ${unexpected.join('; ')}; config.toml: ${JSON.stringify(drov.after.config)}`);
    },
  })),
];
