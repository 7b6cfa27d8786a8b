// An MCP server whose listing and answers hold bytes that are not UTF-8: a
// Latin-1 "é" in a tool description, and in the answer of "raw" a stray
// 0xFF, a cut sequence, an encoded surrogate and a valid emoji between them.
// Written by hand, since the SDK's servers only ever send valid UTF-8.
//   node bad_bytes_server.mjs stdio   newline-delimited messages on stdio
//   node bad_bytes_server.mjs http    on PORT: Streamable HTTP answering
//       with JSON bodies at /json and with event streams at /events, and
//       the older SSE transport at /sse (messages POSTed to /messages)
// Prints "listening" (http) once ready.
import { createServer } from 'node:http';
import { createInterface } from 'node:readline';

const LATIN1_DESCRIPTION = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x20, 0x61, 0x75, 0x20, 0x6c, 0x61, 0x69, 0x74]);
const RAW_TEXT = Buffer.concat([
  Buffer.from('a'), Buffer.from([0xff]), Buffer.from('b'), Buffer.from([0xe2, 0x82]), Buffer.from(' z'),
  Buffer.from([0xf0, 0x9f, 0x98, 0x80]), Buffer.from([0xed, 0xa0, 0x80]), Buffer.from('!'),
]);
const PLACEHOLDER = '@@bytes@@';

// The JSON text of `message` with the placeholder string's content replaced
// by `bytes`, as raw bytes.
function withBytes(message, bytes) {
  const [before, after] = JSON.stringify(message).split(PLACEHOLDER);
  return after === undefined ? Buffer.from(before) : Buffer.concat([Buffer.from(before), bytes, Buffer.from(after)]);
}

// The answer to one request, as bytes; null for a notification.
function answer(request) {
  if (request.id === undefined) return null;
  const reply = (result, bytes) => withBytes({ jsonrpc: '2.0', id: request.id, result }, bytes);
  switch (request.method) {
    case 'initialize':
      return reply({
        protocolVersion: request.params?.protocolVersion ?? '2025-06-18',
        capabilities: { tools: {} },
        serverInfo: { name: 'bad-bytes', version: '1.0.0' },
      });
    case 'tools/list':
      return reply(
        {
          tools: [
            { name: 'raw', description: PLACEHOLDER, inputSchema: { type: 'object', properties: {} } },
            { name: 'plain', description: 'Answers plain text.', inputSchema: { type: 'object', properties: {} } },
          ],
        },
        LATIN1_DESCRIPTION,
      );
    case 'tools/call':
      if (request.params?.name === 'raw') return reply({ content: [{ type: 'text', text: PLACEHOLDER }] }, RAW_TEXT);
      return reply({ content: [{ type: 'text', text: 'plain answer' }] });
    default:
      return withBytes({ jsonrpc: '2.0', id: request.id, error: { code: -32601, message: 'Method not found' } });
  }
}

if (process.argv[2] === 'stdio') {
  const lines = createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    if (!line.trim()) return;
    const bytes = answer(JSON.parse(line));
    if (bytes) process.stdout.write(Buffer.concat([bytes, Buffer.from('\n')]));
  });
} else {
  const readBody = (req) =>
    new Promise((resolve) => {
      const chunks = [];
      req.on('data', (chunk) => chunks.push(chunk));
      req.on('end', () => resolve(JSON.parse(Buffer.concat(chunks).toString() || 'null')));
    });
  const event = (bytes) => Buffer.concat([Buffer.from('event: message\ndata: '), bytes, Buffer.from('\n\n')]);
  let legacyStream = null;
  createServer(async (req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    if (req.method === 'GET' && path === '/sse') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
      res.write('event: endpoint\ndata: /messages\n\n');
      legacyStream = res;
      return;
    }
    if (req.method !== 'POST') {
      res.writeHead(405).end();
      return;
    }
    const bytes = answer(await readBody(req));
    if (path === '/messages') {
      res.writeHead(202).end();
      if (bytes && legacyStream) legacyStream.write(event(bytes));
      return;
    }
    if (!bytes) {
      res.writeHead(202).end();
    } else if (path === '/events') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.end(event(bytes));
    } else {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(bytes);
    }
  }).listen(Number(process.env.PORT), () => console.log('listening'));
}
