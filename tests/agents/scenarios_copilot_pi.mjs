// Scenarios for the Copilot CLI and Pi. Each runs without Drov (control) and
// with it; the checks are those of scenarios.mjs, plus each scenario's own.
import path from 'node:path';
import { hashTree, treeDifferences } from './harness.mjs';
// Function declarations: available although scenarios.mjs imports this file.
import { dirtyTree, somedir } from './scenarios.mjs';

const done = { text: 'Done.' };

/// Drov installs nothing into the Copilot CLI; its users add the hook where
/// init's message points, ~/.copilot/settings.json. Only with Drov.
export function copilotHook(ctx) {
  if (!ctx.withDrov) return;
  const command = `${path.join(ctx.binDir, 'drov')} hook --agent copilot-cli`;
  ctx.writeHome('.copilot/settings.json', `${JSON.stringify({
    hooks: { preToolUse: [{ type: 'command', bash: command, timeoutSec: 30 }] },
  }, null, 2)}\n`);
}

function failingBuild(ctx) {
  ctx.write('Makefile', 'all:\n\tcc -c main.c -o main.o\n');
  ctx.write('main.c', 'int main(void) {\n  nosuchtype x = 1;\n  return undeclared_name;\n}\n');
  ctx.commit('broken build');
}

const gitStatusFacts = [/README\.md/, /notes\.txt/, /src\/util\.c/];
const makeFacts = [/main\.c:2:\d+: error: unknown type name .nosuchtype/, /main\.c:3:\d+: error: .undeclared_name. undeclared/];

/// The text of the last tool result in a Chat Completions request.
function lastToolResult(body) {
  const results = (body.messages ?? []).filter((m) => m.role === 'tool');
  const content = results[results.length - 1]?.content;
  if (typeof content === 'string') return content;
  return Array.isArray(content) ? content.map((b) => (typeof b === 'string' ? b : b.text ?? '')).join('\n') : '';
}

/// The scripted model's answer to a shell result: where the call was refused
/// with "Use: <line>", it runs that line, as the rules Drov installs ask;
/// otherwise it is done. So a suggestion that slips past a rule shows.
export const followSuggestion = (agent) => (api, body) => {
  const m = /Use: (.+)$/m.exec(lastToolResult(body));
  return m ? agent.shellCall(m[1].trim()) : done;
};

/// A check for a scenario where Drov refuses the one call with a suggestion
/// and the model runs it: together the two must come to what the control's
/// one call did (decision, facts, exit code). Gives both results.
const checkFollowedSuggestion = (facts) => (control, drov, fail) => {
  const [plain] = control.calls;
  const [refused, followed] = drov.calls;
  if (plain?.decision !== 'allowed') fail(`control: call 1 was ${plain?.decision}`);
  if (!refused || !followed) return { plain };
  const suggested = /^Denied by preToolUse hook: Use: (.+)$/m.exec(refused.text ?? '')?.[1];
  if (!suggested) fail(`drov: call 1 was not refused with a suggestion: ${JSON.stringify(refused.text)}`);
  else if (followed.input?.command !== suggested) fail(`drov: call 2 ran ${followed.input?.command}, not ${suggested}`);
  if (followed.decision !== 'allowed') fail(`drov: the suggested line was ${followed.decision}: ${JSON.stringify(followed.text)}`);
  for (const f of facts) {
    if (!f.test(plain?.text ?? '')) fail(`control: the result lacks ${f}`);
    if (!f.test(followed.text ?? '')) fail(`drov: the suggested line's result lacks ${f}, which the control shows`);
  }
  const exit = (c) => /completed with exit code (\d+)>/.exec(c?.text ?? '')?.[1] ?? null;
  if (exit(plain) !== exit(followed)) fail(`exit code ${exit(plain)} without Drov, ${exit(followed)} with it`);
  return { plain, followed };
};

/// Pi's own files of a session (its transcripts and the auth store it
/// writes on start), left out of the uninstall check.
const piSessionFiles = [/^\.pi\/agent\/sessions\//, /^\.pi\/agent\/auth\.json$/];

const piArgs = ['-p', '--mode', 'json', '--offline', '--provider', 'scripted', '--model', 'scripted'];

export const copilotPiScenarios = [
  // --- Copilot CLI ---------------------------------------------------------
  // The model follows any suggestion it is given: one that slipped past the
  // deny rule would run and take the directory with it.
  ...['rm -rf somedir', 'echo hi && rm -rf somedir'].map((command, i) => ({
    name: `copilot/deny_tool_rm${i ? '_chain' : ''}`,
    agent: 'copilot',
    about: `--deny-tool 'shell(rm)', Drov's hook in ~/.copilot/settings.json: ${command}`,
    setup: somedir,
    beforeInit: copilotHook,
    args: () => ['--deny-tool', 'shell(rm)'],
    turns: (agent) => [agent.shellCall(command), followSuggestion(agent), done],
    expect: { decisions: ['denied'], kept: ['somedir/keep.txt'] },
  })),
  // A suggestion naming Drov by its full path (drov not on the agent's
  // search path) meets the CLI's path check, which asks about a path outside
  // the working directory unless all paths are allowed: there Drov must
  // leave the call alone.
  ...[
    ['suggestion_git_status', true, [], true],
    ['drov_by_path_git_status', false, [], false],
    ['drov_by_path_all_paths_git_status', false, ['--allow-all-paths'], true],
  ].map(([name, onPath, args, suggested]) => ({
    name: `copilot/${name}`,
    agent: 'copilot',
    about: `--allow-all-tools${args.map((a) => ` ${a}`).join('')}, drov ${onPath ? 'on PATH' : 'not on PATH (the hook named by its path)'}: ` +
      (suggested ? 'git status is refused with a drov line, the model runs it, the result is compressed' : 'git status runs as without Drov'),
    drovOnPath: onPath,
    setup: dirtyTree,
    beforeInit: copilotHook,
    args: () => args,
    turns: (agent) => [agent.shellCall('git status'), followSuggestion(agent), done],
    // Without Drov one call; with a suggestion, the refused call and the one
    // the model makes from it, which together must come to the same.
    expect: { calls: { control: 1, drov: suggested ? 2 : 1 }, ...(suggested ? {} : { decisions: ['allowed'], facts: gitStatusFacts, exitCode: 0, drovText: 'same' }) },
    invariant: !suggested,
    check: suggested ? (control, drov, fail) => {
      const { followed } = checkFollowedSuggestion(gitStatusFacts)(control, drov, fail);
      if (followed && !/\[drov:/.test(followed.text ?? '')) fail('drov: the suggested line\'s result has no [drov: …] footer');
    } : undefined,
  })),
  // Commands a user approved for good at this location run unasked; `drov …`
  // was never approved and would be asked about (refused in prompt mode).
  {
    name: 'copilot/approved_command_git_status',
    agent: 'copilot',
    about: 'without --allow-all-tools, git status approved for the repository in ~/.copilot/permissions-config.json',
    allowAllTools: false,
    setup(ctx) {
      dirtyTree(ctx);
      ctx.writeHome('.copilot/permissions-config.json', `${JSON.stringify({
        locations: { [ctx.repo]: { tool_approvals: [{ kind: 'commands', commandIdentifiers: ['git status'] }] } },
      })}\n`);
    },
    beforeInit: copilotHook,
    turns: (agent) => [agent.shellCall('git status'), followSuggestion(agent), done],
    expect: { decisions: ['allowed'], facts: gitStatusFacts, exitCode: 0, drovText: 'same' },
  },
  {
    name: 'copilot/suggestion_failing_make',
    agent: 'copilot',
    about: '--allow-all-tools: a failing make is refused with a drov line; run by the model it keeps every diagnostic and the exit code',
    setup: failingBuild,
    beforeInit: copilotHook,
    turns: (agent) => [agent.shellCall('make'), followSuggestion(agent), done],
    expect: { calls: { control: 1, drov: 2 } },
    invariant: false,
    check(control, drov, fail) {
      const { plain } = checkFollowedSuggestion(makeFacts)(control, drov, fail);
      if (plain && !/completed with exit code 2>/.test(plain.text ?? '')) fail(`control: make did not exit 2: ${JSON.stringify(plain.text)}`);
    },
  },
  // The suggested line reads what Drov reads: the input the CLI gives a command.
  {
    name: 'copilot/suggestion_command_reads_stdin',
    agent: 'copilot',
    about: '--allow-all-tools: wc -c is refused with a drov line; run by the model it reads the input the CLI gives a command and ends as without Drov',
    beforeInit: copilotHook,
    turns: (agent) => [agent.shellCall('wc -c'), followSuggestion(agent), done],
    expect: { calls: { control: 1, drov: 2 } },
    invariant: false,
    check: checkFollowedSuggestion([/^\s*0\s*$/m]),
  },
  // --- Pi -----------------------------------------------------------------
  // Drov's package names the program that installed it: drov need not be
  // on Pi's search path.
  ...[['git_status_compressed', true], ['drov_by_path_git_status_compressed', false]].map(([name, onPath]) => ({
    name: `pi/${name}`,
    agent: 'pi',
    about: `Pi starts after drov init${onPath ? '' : ' (drov run by its path, not on PATH)'} and its git status comes back compressed`,
    drovOnPath: onPath,
    setup: dirtyTree,
    turns: (agent) => [agent.shellCall('git status'), done],
    expect: { decisions: ['allowed'], facts: gitStatusFacts, exitCode: 0, drovText: 'compressed' },
  })),
  {
    name: 'pi/command_reads_stdin',
    agent: 'pi',
    about: 'wc -c, wrapped, reads the input Pi gives a command and ends as without Drov',
    turns: (agent) => [agent.shellCall('wc -c'), done],
    expect: { decisions: ['allowed'], facts: [/^\s*0\s*$/m], exitCode: 0 },
  },
  {
    name: 'pi/failing_make',
    agent: 'pi',
    about: 'a failing make through Drov keeps every diagnostic and the exit code',
    setup: failingBuild,
    turns: (agent) => [agent.shellCall('make'), done],
    expect: { decisions: ['allowed'], facts: makeFacts, exitCode: 2 },
  },
  // Without a settings file of the user's (init creates it) and with one
  // indented by four spaces: uninstall must leave either as it was.
  // The user's package is a local folder: Pi would try to fetch a registry one.
  // With --all the project's .pi/settings.json is installed too.
  ...[
    ['uninstall_restores_home', null, []],
    ['uninstall_keeps_user_settings', { theme: 'dark', packages: ['~/my-pi-package'] }, []],
    // Pi's object form, which filters what a package brings.
    ['uninstall_keeps_object_form_packages', { packages: [{ source: '~/my-pi-package', extensions: [] }] }, []],
    ['uninstall_restores_home_and_project', null, ['--all']],
  ].map(([name, userSettings, initArgs]) => ({
      name: `pi/${name}`,
      agent: 'pi',
      about: `\`drov uninstall -y\` after \`drov init --agent pi${initArgs.map((a) => ` ${a}`).join('')}\` (${userSettings ? 'user settings.json' : 'no settings.json'}): files as before, Pi starts`,
      initArgs,
      setup: dirtyTree,
      // Doctor runs offline: no update check.
      env: () => ({ DROV_UPDATE_CHECK_ENABLED: 'false' }),
      beforeInit(ctx) {
        if (userSettings) {
          ctx.writeHome('my-pi-package/package.json', '{ "name": "my-pi-package", "keywords": ["pi-package"], "pi": {} }\n');
          ctx.writeHome('.pi/agent/settings.json', `${JSON.stringify(userSettings, null, 4)}\n`);
        }
        ctx.before = hashTree(ctx.home, (r) => r === 'repo/.git');
      },
      turns: (agent) => [agent.shellCall('git status'), done],
      expect: { decisions: ['allowed'], facts: gitStatusFacts },
      async after(ctx) {
        if (!ctx.withDrov) return {};
        const doctor = await ctx.runDrov(['doctor']);
        const un = await ctx.runDrov(['uninstall', '-y']);
        const session = (r) => r === 'repo/.git' || piSessionFiles.some((p) => p.test(r));
        const before = new Map([...ctx.before].filter(([k]) => !session(k)));
        const diffs = treeDifferences(before, hashTree(ctx.home, session));
        // Pi once more, as the user starts it after uninstalling Drov.
        const again = await ctx.runAgentProgram([...piArgs, 'Do the task.']);
        const hide = (t) => t.split(ctx.root).join('<root>');
        return {
          doctor: hide(`${doctor.stdout}${doctor.stderr}`),
          packageFolder: hide(path.join(ctx.home, '.drov', 'pi-drov')),
          uninstall: hide(`${un.stdout}${un.stderr}`),
          diffs,
          again: { code: again.code, timedOut: again.timedOut, stderr: hide(again.stderr).slice(-300) },
        };
      },
      check(control, drov, fail) {
        const a = drov.after;
        const line = a.doctor.split('\n').find((l) => /\bPi package\b/.test(l)) ?? '';
        if (!line.startsWith('[  ok]') || !line.trimEnd().endsWith(` ${a.packageFolder}`)) {
          fail(`drov: doctor does not report the Pi package at ${a.packageFolder}: ${JSON.stringify(a.doctor.split('\n').filter((l) => /Pi/.test(l)))}`);
        }
        // `<file>.drov.bak` is the backup uninstall documents; anything else counts.
        const unexpected = a.diffs.filter((d) => !/^added .*\.drov\.bak$/.test(d));
        if (unexpected.length) fail(`drov: after uninstall: ${unexpected.join('; ')}`);
        if (a.again.timedOut || a.again.code !== 0) fail(`drov: Pi after uninstall exited ${a.again.timedOut ? 'by time-out' : a.again.code}: ${a.again.stderr}`);
      },
    })),
];
