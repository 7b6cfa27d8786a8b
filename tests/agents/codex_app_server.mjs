// Codex's app server (`codex app-server`, JSON-RPC over standard input and
// output), as an integrator drives it offline: here to approve hooks.
import { spawn } from 'node:child_process';

/// Talks JSON-RPC to `codex app-server` over standard input and output.
class AppServer {
  constructor(program, ctx) {
    this.child = spawn(program, ['app-server', '-c', 'features.plugins=false', '-c', 'check_for_update_on_startup=false',
      '-c', 'analytics.enabled=false'], { cwd: ctx.cwd, env: ctx.env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.pending = new Map();
    this.next = 0;
    this.stderr = '';
    let buffer = '';
    this.child.stderr.setEncoding('utf8').on('data', (d) => { this.stderr += d; });
    this.child.stdout.setEncoding('utf8').on('data', (d) => {
      buffer += d;
      for (let i = buffer.indexOf('\n'); i >= 0; i = buffer.indexOf('\n')) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 1);
        let message;
        try { message = JSON.parse(line); } catch { continue; }
        const waiter = this.pending.get(message.id);
        if (waiter && (message.result !== undefined || message.error !== undefined)) {
          this.pending.delete(message.id);
          waiter(message);
        }
      }
    });
  }

  async call(method, params) {
    const id = ++this.next;
    const answer = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`codex app-server: no answer to ${method}: ${this.stderr.slice(-300)}`)), 30000);
      this.pending.set(id, (m) => { clearTimeout(timer); resolve(m); });
    });
    this.child.stdin.write(`${JSON.stringify({ jsonrpc: '2.0', id, method, params })}\n`);
    const message = await answer;
    if (message.error) throw new Error(`codex app-server ${method}: ${JSON.stringify(message.error)}`);
    return message.result;
  }

  notify(method) { this.child.stdin.write(`${JSON.stringify({ jsonrpc: '2.0', method })}\n`); }

  close() {
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.stdin.end();
    this.child.kill('SIGTERM');
    return exited;
  }
}

/// The hooks Codex lists for the working directory, with their trust.
async function listHooks(server, ctx) {
  const list = await server.call('hooks/list', { cwds: [ctx.cwd] });
  return list.data.flatMap((entry) => entry.hooks);
}

/// Approves every hook Codex would skip, as `/hooks` does: the hash Codex
/// reports is recorded as trusted. Returns the hooks as listed afterwards.
export async function approveHooks(agent, ctx) {
  const server = new AppServer(agent.program(), ctx);
  try {
    await server.call('initialize', { clientInfo: { name: 'drov-agents-suite', version: '1' } });
    server.notify('initialized');
    const waiting = (await listHooks(server, ctx)).filter((h) => h.trustStatus === 'untrusted' || h.trustStatus === 'modified');
    if (waiting.length) {
      await server.call('config/batchWrite', { edits: [{ keyPath: 'hooks.state', mergeStrategy: 'upsert',
        value: Object.fromEntries(waiting.map((h) => [h.key, { trusted_hash: h.currentHash }])) }] });
    }
    return (await listHooks(server, ctx)).map((h) => ({ command: h.command, trust: h.trustStatus }));
  } finally {
    await server.close();
  }
}
