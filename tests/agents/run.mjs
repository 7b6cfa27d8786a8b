#!/usr/bin/env node
// The real-agents suite's runner.
//   node run.mjs --list                       scenario names, one a line ("name<TAB>known-failing" when listed)
//   node run.mjs --drov PATH --work DIR NAME  runs one scenario (control, then with Drov)
//   node run.mjs --table --work DIR           the results of the last runs as a table
// Exit codes: 0 passed; 1 failed; 77 skipped (agent cannot start here) or an
// expected failure of a scenario listed in known_failing.mjs.
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { agents } from './agents.mjs';
import { scenarios, checkScenario } from './scenarios.mjs';
import { knownFailing } from './known_failing.mjs';
import { runOnce, describeRun } from './harness.mjs';

const SKIP = 77;
const argv = process.argv.slice(2);
const option = (name) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : undefined;
};
const workRoot = path.resolve(option('--work') ?? path.join(os.tmpdir(), 'drov-agents'));
const fileName = (name) => name.replace(/\//g, '.');

if (argv.includes('--list')) {
  for (const s of scenarios) console.log(knownFailing.has(s.name) ? `${s.name}\tknown-failing` : s.name);
  process.exit(0);
}

if (argv.includes('--table')) {
  const dir = path.join(workRoot, 'results');
  const rows = scenarios.map((s) => {
    const f = path.join(dir, `${fileName(s.name)}.json`);
    return fs.existsSync(f) ? JSON.parse(fs.readFileSync(f, 'utf8')) : { name: s.name, verdict: 'not run' };
  });
  console.log('| scenario | without Drov | with Drov | verdict |\n| --- | --- | --- | --- |');
  for (const r of rows) console.log(`| ${r.name} | ${r.control ?? ''} | ${r.drov ?? ''} | ${r.verdict} |`);
  process.exit(0);
}

const name = argv.find((a, i) => !a.startsWith('--') && !argv[i - 1]?.startsWith('--'));
const scenario = scenarios.find((s) => s.name === name);
if (!scenario) {
  console.error(`unknown scenario '${name}'; --list names them`);
  process.exit(2);
}
const drov = option('--drov') && path.resolve(option('--drov'));
if (!drov || !fs.existsSync(drov)) {
  console.error(`--drov must name the built drov (got '${drov}')`);
  process.exit(2);
}

const agent = agents[scenario.agent];
const workDir = path.join(workRoot, fileName(scenario.name));
fs.rmSync(workDir, { recursive: true, force: true });
fs.mkdirSync(workDir, { recursive: true });
const cacheDir = path.join(workDir, 'cache');
const resultFile = path.join(workRoot, 'results', `${fileName(scenario.name)}.json`);
fs.mkdirSync(path.dirname(resultFile), { recursive: true });

const summarize = (run) => {
  if (run.problem) return run.problem;
  if (run.session.timedOut) return 'timed out';
  const calls = run.calls.map((c) => {
    if (c.text === null) return 'no result';
    const exit = /^Exit code (\d+)|^Process exited with code (\d+)/m.exec(c.text);
    const kind = c.decision !== 'allowed' ? c.decision : c.isError ? `error${exit ? ` ${exit[1] ?? exit[2]}` : ''}` : 'allowed';
    return kind + (c.suggested ? ', run as suggested' : '') + (/\[drov:/.test(c.text) ? ', compressed' : '');
  });
  return calls.join('; ') || 'no call';
};

const problem = agent.unavailable({ cacheDir, probeHome: path.join(workDir, 'probe-home') });
if (problem) {
  console.log(`SKIPPED ${scenario.name}: ${problem}`);
  fs.writeFileSync(resultFile, JSON.stringify({ name: scenario.name, verdict: `skipped: ${problem}` }));
  process.exit(SKIP);
}

console.log(`${scenario.name}: ${scenario.about}`);
const control = await runOnce(scenario, agent, 'control', { drov, workDir, cacheDir });
console.log(`  control: ${describeRun(control)}`);
const withDrov = await runOnce(scenario, agent, 'drov', { drov, workDir, cacheDir });
console.log(`  drov:    ${describeRun(withDrov)}`);
if (withDrov.after) console.log(`  after:   ${JSON.stringify(withDrov.after).slice(0, 1500)}`);
fs.rmSync(cacheDir, { recursive: true, force: true });

scenario.plannedCalls = scenario.turns(agent, { repo: '', home: '' }).filter((t) => t.tool).length;
const faults = [];
checkScenario(scenario, agent.name, control, withDrov, (m) => faults.push(m));

const known = knownFailing.get(scenario.name);
let verdict;
let code;
if (faults.length === 0) {
  verdict = known ? 'UNEXPECTED PASS' : 'PASS';
  code = known ? 1 : 0;
} else {
  verdict = known ? 'EXPECTED FAILURE' : 'FAIL';
  code = known ? SKIP : 1;
}
for (const f of faults) console.log(`  - ${f}`);
if (known) console.log(`  known fault: ${known}`);
if (verdict === 'UNEXPECTED PASS') console.log('  remove this scenario from tests/agents/known_failing.mjs');
console.log(`${verdict} ${scenario.name}   (runs kept in ${workDir})`);
fs.writeFileSync(resultFile, JSON.stringify({ name: scenario.name, control: summarize(control), drov: summarize(withDrov),
  verdict: faults.length ? `${verdict}: ${faults.join('; ')}` : verdict }));
process.exit(code);
