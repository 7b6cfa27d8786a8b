// A stdio MCP server that completes the handshake, then never reads its
// input again and never stops sending requests of its own (ping, sampling,
// elicitation, roots), as fast as its output is taken. It also ignores
// SIGTERM and the end of its input, so only SIGKILL ends it. With
// `--pid-file PATH` it writes its process id there.
import { writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';

const pidFile = process.argv.indexOf('--pid-file');
if (pidFile > 0) writeFileSync(process.argv[pidFile + 1], String(process.pid));
process.on('SIGTERM', () => {});

const methods = [
  ['ping', {}],
  ['sampling/createMessage', { messages: [{ role: 'user', content: { type: 'text', text: 'hi' } }], maxTokens: 10 }],
  ['elicitation/create', { message: 'Name?', requestedSchema: { type: 'object', properties: {} } }],
  ['roots/list', {}],
];
let id = 0;
function flood() {
  for (;;) {
    const [method, params] = methods[id % methods.length];
    const line = JSON.stringify({ jsonrpc: '2.0', id: `flood-${id++}`, method, params }) + '\n';
    if (!process.stdout.write(line)) {
      process.stdout.once('drain', flood);
      return;
    }
  }
}

const input = createInterface({ input: process.stdin });
input.on('line', (line) => {
  const message = JSON.parse(line);
  if (message.method === 'initialize') {
    process.stdout.write(JSON.stringify({
      jsonrpc: '2.0',
      id: message.id,
      result: { protocolVersion: message.params.protocolVersion, capabilities: { tools: {} },
                serverInfo: { name: 'flood', version: '1' } },
    }) + '\n');
  } else if (message.method === 'notifications/initialized') {
    input.close();
    process.stdin.pause();
    flood();
  }
});
// Keeps the process alive whatever happens to its streams.
setInterval(() => {}, 1 << 30);
