// A real authorization server (oidc-provider) in front of MCP servers made
// with the SDK's own bearer-auth helpers, for the sign-in, refresh and token
// origin tests. Listens on 127.0.0.1 (through tools/loopback_listen.cjs):
//   PORT       the authorization server (issuer http://127.0.0.1:PORT), with
//              dynamic registration, PKCE, resource indicators, refresh
//              tokens, introspection and its development login and consent
//              pages (any login and password)
//   MCP_PORTS  one Streamable HTTP MCP server per port, at /mcp, each its own
//              protected resource; its tool "whoami" answers the port
//   STRICT_REDIRECTS=1  redirect URIs must match the registered ones exactly,
//              loopback port included, as for a client that is not native
// Prints "ready" once every server listens. Each MCP server prints
// "seen <port> <sha256 of the bearer token, 16 hex digits>" for every
// request that carries one, and "refused <port> <status>" for every refusal.
// Test control on the authorization server (never part of a real one):
//   POST /test/revoke   body: a token; the access or refresh token is
//                       destroyed, so it no longer introspects as active
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import express from 'express';
import Provider, { errors } from 'oidc-provider';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { requireBearerAuth } from '@modelcontextprotocol/sdk/server/auth/middleware/bearerAuth.js';
import {
  mcpAuthMetadataRouter,
  getOAuthProtectedResourceMetadataUrl,
} from '@modelcontextprotocol/sdk/server/auth/router.js';
import { InvalidTokenError } from '@modelcontextprotocol/sdk/server/auth/errors.js';

const asPort = Number(process.env.PORT);
const mcpPorts = (process.env.MCP_PORTS ?? '').split(',').filter(Boolean).map(Number);
const issuer = `http://127.0.0.1:${asPort}`;
const resources = new Set(mcpPorts.map((port) => `http://127.0.0.1:${port}/mcp`));
const introspector = { id: 'resource-servers', secret: 'introspection-secret-for-tests' };

const provider = new Provider(issuer, {
  clients: [
    {
      client_id: introspector.id,
      client_secret: introspector.secret,
      redirect_uris: [],
      response_types: [],
      grant_types: [],
    },
  ],
  cookies: { keys: ['drov-test-cookie-key'] },
  scopes: ['openid', 'offline_access', 'mcp'],
  pkce: { required: () => true },
  issueRefreshToken: async (_ctx, client) => client.grantTypeAllowed('refresh_token'),
  features: {
    devInteractions: { enabled: true },
    registration: { enabled: true },
    introspection: { enabled: true },
    revocation: { enabled: true },
    resourceIndicators: {
      enabled: true,
      defaultResource: async (_ctx, _client, oneOf) => oneOf,
      useGrantedResource: async () => true,
      getResourceServerInfo: async (_ctx, indicator) => {
        if (!resources.has(indicator)) throw new errors.InvalidTarget();
        return { scope: 'mcp', audience: indicator, accessTokenFormat: 'opaque', accessTokenTTL: 3600 };
      },
    },
  },
});

if (process.env.STRICT_REDIRECTS === '1') {
  provider.Client.prototype.redirectUriAllowed = function exact(value) {
    return this.redirectUris.includes(value);
  };
}

function readText(req) {
  return new Promise((resolve) => {
    let text = '';
    req.on('data', (chunk) => (text += chunk));
    req.on('end', () => resolve(text));
  });
}

const providerHandler = provider.callback();
await new Promise((resolve) =>
  createServer(async (req, res) => {
    if (req.method === 'POST' && req.url === '/test/revoke') {
      const token = (await readText(req)).trim();
      const found = (await provider.AccessToken.find(token)) ?? (await provider.RefreshToken.find(token));
      if (found) await found.destroy();
      res.writeHead(found ? 204 : 404).end();
      return;
    }
    providerHandler(req, res);
  }).listen(asPort, resolve),
);

const discovery = await (await fetch(`${issuer}/.well-known/openid-configuration`)).json();

// The resource server's view of a token: the authorization server's
// introspection answer.
async function introspect(token, resource) {
  const answer = await fetch(discovery.introspection_endpoint, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/x-www-form-urlencoded',
      Authorization: 'Basic ' + Buffer.from(`${introspector.id}:${introspector.secret}`).toString('base64'),
    },
    body: new URLSearchParams({ token }),
  });
  const result = await answer.json();
  if (!result.active) throw new InvalidTokenError('Token is not active');
  const audience = [].concat(result.aud ?? []);
  if (!audience.includes(resource)) throw new InvalidTokenError('Token was not issued for this resource');
  return {
    token,
    clientId: result.client_id,
    scopes: (result.scope ?? '').split(' ').filter(Boolean),
    expiresAt: result.exp,
    resource: new URL(resource),
  };
}

function fingerprint(token) {
  return createHash('sha256').update(token).digest('hex').slice(0, 16);
}

for (const port of mcpPorts) {
  const resource = `http://127.0.0.1:${port}/mcp`;
  const app = express();
  app.use(express.json());
  app.use(
    mcpAuthMetadataRouter({ oauthMetadata: discovery, resourceServerUrl: new URL(resource), scopesSupported: ['mcp'] }),
  );
  app.use('/mcp', (req, res, next) => {
    const header = req.headers.authorization ?? '';
    if (header.toLowerCase().startsWith('bearer ')) console.log(`seen ${port} ${fingerprint(header.slice(7))}`);
    res.on('finish', () => {
      if (res.statusCode === 401 || res.statusCode === 403) console.log(`refused ${port} ${res.statusCode}`);
    });
    next();
  });
  app.use(
    '/mcp',
    requireBearerAuth({
      verifier: { verifyAccessToken: (token) => introspect(token, resource) },
      requiredScopes: ['mcp'],
      resourceMetadataUrl: getOAuthProtectedResourceMetadataUrl(new URL(resource)),
    }),
  );
  app.post('/mcp', async (req, res) => {
    const server = new McpServer({ name: `drov-oauth-${port}`, version: '1.0.0' });
    server.tool('whoami', 'Names the server that answers.', async () => ({
      content: [{ type: 'text', text: `server ${port}` }],
    }));
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined });
    res.on('close', () => {
      transport.close();
      server.close();
    });
    await server.connect(transport);
    await transport.handleRequest(req, res, req.body);
  });
  app.all('/mcp', (_req, res) => res.status(405).set('Allow', 'POST').end());
  await new Promise((resolve) => app.listen(port, resolve));
}
console.log('ready');
