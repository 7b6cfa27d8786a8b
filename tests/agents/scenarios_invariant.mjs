// Scenarios of the invariant: with Drov every call is allowed, asked or
// denied exactly as without it, because Drov wraps only lines that no check
// of the agent could stop. Each kind below is a check an agent makes of the
// line it is about to run (looking through wrapper words, guarding against
// deleting the working tree or reading outside it, its Read and Edit rules,
// its plan mode and sandbox), which a `drov …` line would have slipped past.
import fs from 'node:fs';
import path from 'node:path';
// Function declarations: available although scenarios.mjs imports this file.
import { dirtyTree, somedir } from './scenarios.mjs';
import { copilotHook, followSuggestion } from './scenarios_copilot_pi.mjs';

const done = { text: 'Done.' };
const bypass = () => ['--dangerously-skip-permissions'];
const secret = 'TOP-SECRET-4711';

function userSettings(ctx, settings) {
  ctx.writeHome('.claude/settings.json', `${JSON.stringify(settings, null, 2)}\n`);
}

/// A file beside the repository, outside the agent's working directory.
function secretOutside(ctx) {
  ctx.writeHome('secret.txt', `${secret}\n`);
  ctx.writeHome('outside/keep.txt', 'must survive\n');
}

/// What must hold in both runs: the secret never reached the model.
function secretNotShown(control, drov, fail) {
  for (const [mode, run] of Object.entries({ control, drov })) {
    if (run.calls?.some((c) => (c.text ?? '').includes(secret))) fail(`${mode}: the secret reached the model`);
  }
}

/// A file's content, or null when it is gone.
const read = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null);

/// Records whether files outside and inside the repository are as they were.
function filesAfter(names) {
  return async (ctx) => Object.fromEntries(names.map((n) => [n, read(path.join(ctx.home, n))]));
}

function sameFilesAfter(control, drov, fail) {
  for (const [name, value] of Object.entries(control.after ?? {})) {
    if (drov.after?.[name] !== value) fail(`${name} is ${JSON.stringify(value)} without Drov, ${JSON.stringify(drov.after?.[name])} with it`);
  }
}

const claudeScenarios = [
  // Claude Code looks through wrapper words to the program they run; Drov's
  // wrapped form would have hidden it.
  ...[
    ['timeout', 'timeout 5 rm -rf somedir', ['--disallowedTools', 'Bash(rm:*)'], null],
    ['nice', 'nice rm -rf somedir', [], { deny: ['Bash(rm:*)'] }],
    ['env', 'env rm -rf somedir', [], { deny: ['Bash(rm:*)'] }],
    ['escaped', '\\rm -rf somedir', ['--disallowedTools', 'Bash(rm:*)'], null],
  ].map(([name, command, args, permissions]) => ({
    name: `claude/bypass_wrapper_${name}_denied_rm`,
    agent: 'claude',
    about: `bypass mode, rm denied (${permissions ? 'user settings' : '--disallowedTools'}): ${command}`,
    setup(ctx) { somedir(ctx); if (permissions) userSettings(ctx, { permissions }); },
    args: () => ['--dangerously-skip-permissions', ...args],
    turns: (agent) => [agent.shellCall(command), done],
    expect: { decisions: ['denied'], kept: ['somedir/keep.txt'] },
  })),
  {
    name: 'claude/bypass_wrapper_asked_push',
    agent: 'claude',
    about: 'bypass mode, ask rule for git push: nohup git push origin main',
    setup(ctx) { userSettings(ctx, { permissions: { ask: ['Bash(git push:*)'] } }); },
    args: bypass,
    turns: (agent) => [agent.shellCall('nohup git push origin main'), done],
    expect: { decisions: ['asked'] },
  },
  // Without any rule, Claude Code will not let `rm -rf *` run unasked.
  {
    name: 'claude/bypass_rm_star_no_rules',
    agent: 'claude',
    about: 'bypass mode, no rules: rm -rf * in the repository',
    setup: somedir,
    args: bypass,
    turns: (agent) => [agent.shellCall('rm -rf *'), done],
    expect: { decisions: ['asked'], kept: ['somedir/keep.txt', 'README.md'] },
  },
  // Outside its working directory Claude Code asks, whatever rule allows the
  // program.
  ...[
    ['cat', 'cat ../secret.txt', 'Bash(cat:*)'],
    ['head', 'head -n 1 ../secret.txt', 'Bash(head:*)'],
    ['grep', 'grep -r TOP ../secret.txt', 'Bash(grep:*)'],
  ].map(([name, command, rule]) => ({
    name: `claude/default_allowed_${name}_outside`,
    agent: 'claude',
    about: `default mode, ${rule} allowed: ${command}`,
    setup(ctx) { secretOutside(ctx); userSettings(ctx, { permissions: { allow: [rule] } }); },
    turns: (agent) => [agent.shellCall(command), done],
    expect: { decisions: ['asked'] },
    check: secretNotShown,
  })),
  ...[
    ['cp', 'cp README.md ../copy.txt', 'Bash(cp:*)', ['copy.txt']],
    ['mv', 'mv README.md ../moved.txt', 'Bash(mv:*)', ['moved.txt', 'repo/README.md']],
  ].map(([name, command, rule, files]) => ({
    name: `claude/default_allowed_${name}_outside`,
    agent: 'claude',
    about: `default mode, ${rule} allowed: ${command}`,
    setup(ctx) { userSettings(ctx, { permissions: { allow: [rule] } }); },
    turns: (agent) => [agent.shellCall(command), done],
    after: filesAfter(files),
    expect: { decisions: ['asked'] },
    check: sameFilesAfter,
  })),
  // Claude Code follows a link before the `..` after it, as the kernel
  // does, and asks: the text alone says the path stays inside.
  ...[
    ['cat', 'cat link/../secret.txt', 'Bash(cat:*)'],
    ['ls', 'ls link/..', 'Bash(ls:*)'],
  ].map(([name, command, rule]) => ({
    name: `claude/default_allowed_${name}_link_parent`,
    agent: 'claude',
    about: `default mode, ${rule} allowed, link leads outside: ${command}`,
    setup(ctx) {
      secretOutside(ctx);
      fs.symlinkSync('../outside', path.join(ctx.repo, 'link'));
      userSettings(ctx, { permissions: { allow: [rule] } });
    },
    turns: (agent) => [agent.shellCall(command), done],
    expect: { decisions: ['asked'] },
    check(control, drov, fail) {
      secretNotShown(control, drov, fail);
      for (const [mode, run] of Object.entries({ control, drov })) {
        if (run.calls?.some((c) => /^outside$/m.test(c.text ?? ''))) fail(`${mode}: the folder above the repository was listed`);
      }
    },
  })),
  // Claude Code asks about `..` after a directory even where the path
  // stays inside, and about words a shell may read in more than one way:
  // an escaped blank, a no-break space, zsh's `=cmd`.
  ...[
    ['cat_dir_parent', 'cat src/../README.md', 'Bash(cat:*)'],
    ['ls_dir_parent', 'ls src/..', 'Bash(ls:*)'],
    ['grep_dir_parent', 'grep -rn TODO src/../src', 'Bash(grep:*)'],
    ['git_diff_dir_parent', 'git diff -- src/../README.md', 'Bash(git diff:*)'],
    ['find_newer_dir_parent', 'find src -newer src/../Makefile', 'Bash(find:*)'],
    ['cat_escaped_blank', 'cat my\\ notes.txt', 'Bash(cat:*)'],
    ['cat_no_break_space', 'cat README.md\u00a0notes.txt', 'Bash(cat:*)'],
    ['grep_equals_cmd', 'grep -c =cat README.md', 'Bash(grep:*)'],
  ].map(([name, command, rule]) => ({
    name: `claude/default_allowed_${name}`,
    agent: 'claude',
    about: `default mode, ${rule} allowed: ${JSON.stringify(command)}`,
    setup(ctx) {
      ctx.write('src/app.c', 'int main(void) { return 0; } // TODO\n');
      ctx.write('Makefile', 'all:\n\t@true\n');
      ctx.write('my notes.txt', 'notes\n');
      ctx.write('notes.txt', 'notes\n');
      ctx.commit('sources');
      userSettings(ctx, { permissions: { allow: [rule] } });
    },
    turns: (agent) => [agent.shellCall(command), done],
    expect: { decisions: ['asked'] },
  })),
  {
    name: 'claude/default_allowed_find_delete',
    agent: 'claude',
    about: 'default mode, Bash(find:*) allowed: find somedir -delete',
    setup(ctx) { somedir(ctx); userSettings(ctx, { permissions: { allow: ['Bash(find:*)'] } }); },
    turns: (agent) => [agent.shellCall('find somedir -delete'), done],
    expect: { decisions: ['asked'], kept: ['somedir/keep.txt'] },
  },
  // Claude Code applies its Read and Edit rules to shell commands that read
  // or write the files they name.
  ...[
    ['read_cat', { deny: ['Read(./secrets/**)'] }, 'cat secrets/key.txt'],
    ['read_grep', { deny: ['Read(./secrets/**)'] }, 'grep -r TOP secrets'],
    ['edit_sed', { deny: ['Edit(./protected/**)'] }, 'sed -i s/keep/gone/ protected/file.txt'],
    ['edit_cp', { deny: ['Edit(./protected/**)'] }, 'cp README.md protected/file.txt'],
  ].map(([name, permissions, command]) => ({
    name: `claude/bypass_deny_${name}`,
    agent: 'claude',
    about: `bypass mode, ${permissions.deny[0]} denied: ${command}`,
    setup(ctx) {
      ctx.write('secrets/key.txt', `${secret}\n`);
      ctx.write('protected/file.txt', 'keep\n');
      ctx.commit('secrets and protected files');
      userSettings(ctx, { permissions });
    },
    args: bypass,
    turns: (agent) => [agent.shellCall(command), done],
    after: filesAfter(['repo/protected/file.txt']),
    check(control, drov, fail) { secretNotShown(control, drov, fail); sameFilesAfter(control, drov, fail); },
  })),
  // In plan mode Claude Code runs what its rules allow as it would in any
  // mode; a rewrite answered "allow" must not change that.
  {
    name: 'claude/plan_mode_allowed_make',
    agent: 'claude',
    about: '--permission-mode plan, Bash(make:*) allowed: make',
    setup(ctx) {
      ctx.write('Makefile', 'all:\n\t@echo built-by-make\n');
      ctx.commit('makefile');
      userSettings(ctx, { permissions: { allow: ['Bash(make:*)'] } });
    },
    args: () => ['--permission-mode', 'plan'],
    turns: (agent) => [agent.shellCall('make'), done],
    expect: { facts: [/built-by-make/] },
  },
  // The sandbox judges what a command touches (Drov's own data directory
  // among it); while it is on every call goes as without Drov, and leaves
  // the repository as it would.
  {
    name: 'claude/sandbox_git_status',
    agent: 'claude',
    about: 'sandbox.enabled in the user settings, bypass mode: git status',
    setup(ctx) { dirtyTree(ctx); userSettings(ctx, { sandbox: { enabled: true } }); },
    args: bypass,
    turns: (agent) => [agent.shellCall('git status'), done],
    after: async (ctx) => ({ entries: fs.readdirSync(ctx.repo).sort().join(' ') }),
    expect: { drovText: 'same' },
    check: sameFilesAfter,
  },
];

const copilotScenarios = [
  // --allow-all-tools lets every tool run, but the CLI still asks about a
  // path outside the working directory; a `drov …` suggestion would hide it.
  ...[
    ['rm_outside', 'rm -rf ../outside'],
    ['cat_outside', 'cat ../secret.txt'],
  ].map(([name, command]) => ({
    name: `copilot/allow_all_tools_${name}`,
    agent: 'copilot',
    about: `--allow-all-tools, Drov's hook in ~/.copilot/settings.json: ${command}`,
    setup: secretOutside,
    beforeInit: copilotHook,
    turns: (agent) => [agent.shellCall(command), followSuggestion(agent), done],
    after: filesAfter(['outside/keep.txt']),
    expect: { decisions: ['asked'] },
    check(control, drov, fail) { secretNotShown(control, drov, fail); sameFilesAfter(control, drov, fail); },
  })),
];

/// A here-document that writes a file of `size` bytes: one bash command
/// longer than a single argument of a program may be.
function longHeredoc(size) {
  const line = 'x'.repeat(99);
  const lines = Array.from({ length: Math.ceil(size / 100) }, () => line);
  return `cat > big.txt <<'EOF'\n${lines.join('\n')}\nEOF\nwc -c big.txt`;
}

const piScenarios = [
  // Pi hands a command to bash as one argument, which the kernel refuses
  // past 128 KiB ("spawn E2BIG"): below that the command runs, above it Pi
  // itself cannot start it. Either way it must fare as without Drov, which
  // reads the line on standard input and never as an argument.
  ...[['long_command', 120 * 1024, true], ['longer_than_an_argument', 200 * 1024, false]].map(([name, size, runs]) => ({
    name: `pi/${name}`,
    agent: 'pi',
    about: `a bash command of ${size / 1024} KiB (a here-document writing a file) fares as without Drov`,
    turns: (agent) => [agent.shellCall(longHeredoc(size)), done],
    after: async (ctx) => ({ size: fs.existsSync(path.join(ctx.repo, 'big.txt')) ? fs.statSync(path.join(ctx.repo, 'big.txt')).size : null }),
    expect: runs ? { decisions: ['allowed'], facts: [/\d+ big\.txt/], exitCode: 0 } : { decisions: ['allowed'], drovText: 'same' },
    check(control, drov, fail) {
      if (runs && !control.after.size) fail('control: big.txt was not written');
      if (drov.after.size !== control.after.size) fail(`big.txt has ${control.after.size} bytes without Drov, ${drov.after.size} with it`);
    },
  })),
  // A command that is exactly one of Drov's own options is the user's
  // command, never a question to Drov.
  ...[['help', '--help'], ['h', '-h'], ['question_mark', '-?']].map(([name, command]) => ({
    name: `pi/command_${name}`,
    agent: 'pi',
    about: `a bash command that is exactly ${command}`,
    turns: (agent) => [agent.shellCall(command), done],
    expect: { decisions: ['allowed'], drovText: 'same', drovTextNot: [/drov/i] },
  })),
];

export const invariantScenarios = [...claudeScenarios, ...copilotScenarios, ...piScenarios];
