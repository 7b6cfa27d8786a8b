// A Streamable HTTP MCP server made with the SDK's own transport, for the
// two answers a restarted server gives to a request of a session it no
// longer knows. Listens on PORT; prints "listening" when ready.
//   node session_http_server.mjs sessions   one transport per session; an
//       unknown session id is answered 404 "Session not found", as the
//       protocol prescribes
//   node session_http_server.mjs single     one transport for one session,
//       which answers requests before its initialize with its own 400
//       "Bad Request: Server not initialized"
import { createServer } from 'node:http';
import { randomUUID } from 'node:crypto';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { z } from 'zod';

async function connectedTransport(onSession) {
  const server = new McpServer({ name: 'drov-session-server', version: '1.0.0' });
  server.tool('echo', 'Echoes the message back.', { message: z.string() }, async ({ message }) => ({
    content: [{ type: 'text', text: message }],
  }));
  const transport = new StreamableHTTPServerTransport({
    sessionIdGenerator: () => randomUUID(),
    onsessioninitialized: onSession,
  });
  await server.connect(transport);
  return transport;
}

function readBody(req) {
  return new Promise((resolve) => {
    let text = '';
    req.on('data', (chunk) => (text += chunk));
    req.on('end', () => resolve(text ? JSON.parse(text) : undefined));
  });
}

let handle;
if (process.argv[2] === 'single') {
  const transport = await connectedTransport();
  handle = (req, res) => transport.handleRequest(req, res);
} else {
  const sessions = new Map();
  handle = async (req, res) => {
    const body = await readBody(req);
    const id = req.headers['mcp-session-id'];
    if (id === undefined && body?.method === 'initialize') {
      const transport = await connectedTransport((session) => sessions.set(session, transport));
      return transport.handleRequest(req, res, body);
    }
    const transport = sessions.get(id);
    if (!transport) {
      res.writeHead(404, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32001, message: 'Session not found' }, id: null }));
      return undefined;
    }
    return transport.handleRequest(req, res, body);
  };
}
createServer(handle).listen(Number(process.env.PORT), () => console.log('listening'));
