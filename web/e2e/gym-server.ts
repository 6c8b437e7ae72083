import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';

const repo = fileURLToPath(new URL('../..', import.meta.url));

/** A loopback port that was free a moment ago. */
export function free_port(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

export type GymServerOptions = {
  port: number;
  /** Browser pages allowed by CORS and given a cookie session. */
  page_origins: string[];
  /** Runs as a gym's PC (TARVO_GYM_PC "1") instead of the hosted service. */
  gym_pc?: boolean;
};

/**
 * The real gym server, in hosted mode unless asked to be a gym's PC: a package built by
 * tools/make-php-runtime.sh into a temporary folder, a fresh SQLite database
 * migrated and seeded as the host does it, and PHP's built-in web server
 * with the package's router on a loopback port.
 */
export class GymServer {
  readonly origin: string;
  private process: ChildProcess | null = null;
  private output = '';

  private constructor(
    readonly root: string,
    private readonly env: Record<string, string>,
    private readonly port: number,
  ) {
    this.origin = `http://127.0.0.1:${port}`;
  }

  get php(): string {
    return join(this.root, 'package/php/php');
  }

  get api(): string {
    return join(this.root, 'package/api');
  }

  static async start(options: GymServerOptions): Promise<GymServer> {
    const root = mkdtempSync(join(tmpdir(), 'tarvo-hosted-'));
    const made = spawnSync(join(repo, 'tools/make-php-runtime.sh'), [join(root, 'package')], { encoding: 'utf8' });
    if (made.status !== 0) throw new Error(`make-php-runtime.sh failed: ${made.stderr}`);

    const data = join(root, 'data');
    for (const folder of ['app/public', 'app/private', 'framework/cache/data', 'framework/sessions', 'framework/views', 'logs']) {
      mkdirSync(join(data, 'storage', folder), { recursive: true });
    }
    mkdirSync(join(data, 'cache'));
    const api = join(root, 'package/api');
    const cache = relative(api, join(data, 'cache'));
    const env: Record<string, string> = {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      HOME: process.env.HOME ?? root,
      APP_NAME: 'Tarvo',
      APP_ENV: 'production',
      APP_DEBUG: 'false',
      APP_KEY: `base64:${randomBytes(32).toString('base64')}`,
      APP_URL: `http://127.0.0.1:${options.port}`,
      APP_TIMEZONE: 'Africa/Algiers',
      LOG_CHANNEL: 'single',
      LOG_LEVEL: 'warning',
      DB_CONNECTION: 'sqlite',
      DB_DATABASE: join(data, 'tarvo.sqlite'),
      DB_FOREIGN_KEYS: 'true',
      DB_BUSY_TIMEOUT: '15000',
      DB_JOURNAL_MODE: 'wal',
      DB_SYNCHRONOUS: 'normal',
      DB_TRANSACTION_MODE: 'IMMEDIATE',
      SESSION_DRIVER: 'file',
      CACHE_STORE: 'file',
      QUEUE_CONNECTION: 'database',
      FILESYSTEM_DISK: 'local',
      BROADCAST_CONNECTION: 'log',
      MAIL_MAILER: 'log',
      LARAVEL_STORAGE_PATH: join(data, 'storage'),
      CORS_ALLOWED_ORIGINS: options.page_origins.join(','),
      ...(options.gym_pc ? { TARVO_GYM_PC: '1' } : {}),
      APP_PACKAGES_CACHE: `${cache}/packages.php`,
      APP_SERVICES_CACHE: `${cache}/services.php`,
      APP_CONFIG_CACHE: `${cache}/config.php`,
      APP_ROUTES_CACHE: `${cache}/routes-v7.php`,
      APP_EVENTS_CACHE: `${cache}/events.php`,
    };
    const server = new GymServer(root, env, options.port);
    for (const args of [
      ['migrate', '--force'],
      ['db:seed', '--class=RolesAndPermissionsSeeder', '--force'],
      ['db:seed', '--class=ExerciseSeeder', '--force'],
    ]) {
      server.artisan(args);
    }
    await server.listen();
    return server;
  }

  artisan(args: string[]): string {
    const run = spawnSync(this.php, ['artisan', ...args, '--no-interaction'], { cwd: this.api, env: this.env, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`artisan ${args.join(' ')} failed: ${run.stdout}${run.stderr}`);
    return run.stdout;
  }

  private async listen(): Promise<void> {
    const router = join(this.api, 'vendor/laravel/framework/src/Illuminate/Foundation/resources/server.php');
    const child = spawn(this.php, ['-S', `127.0.0.1:${this.port}`, '-t', join(this.api, 'public'), router], {
      cwd: join(this.api, 'public'),
      env: this.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.process = child;
    const keep = (chunk: Buffer) => {
      this.output = (this.output + chunk.toString()).slice(-20_000);
    };
    child.stdout?.on('data', keep);
    child.stderr?.on('data', keep);
    const deadline = Date.now() + 15_000;
    while (Date.now() < deadline) {
      if (child.exitCode !== null) break;
      try {
        const answer = await fetch(`${this.origin}/api/health`);
        if (answer.ok) return;
      } catch {
        // Not listening yet.
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await this.stop();
    throw new Error(`the gym server did not come up on ${this.origin}: ${this.output}`);
  }

  /** What PHP's web server printed (its access log) and the application's log. */
  log(): string {
    let app = '';
    try {
      app = readFileSync(join(this.root, 'data/storage/logs/laravel.log'), 'utf8');
    } catch {
      // No log written.
    }
    return `${this.output}\n${app}`;
  }

  /** Creates an owner and their gym through the API, as a client without a browser session. */
  async register(owner: { name: string; phone: string; password: string; gym: string; wilaya: string }): Promise<{ gym_id: number }> {
    const answer = await fetch(`${this.origin}/api/v1/auth/register-gym`, {
      method: 'POST',
      headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
      body: JSON.stringify({
        name: owner.name,
        phone: owner.phone,
        password: owner.password,
        password_confirmation: owner.password,
        locale: 'fr',
        gym: { name: owner.gym, wilaya: owner.wilaya },
      }),
    });
    const body = (await answer.json()) as { data?: { gym?: { id: number } } };
    if (answer.status !== 201 || !body.data?.gym) throw new Error(`register-gym answered ${answer.status}: ${JSON.stringify(body)}`);
    return { gym_id: body.data.gym.id };
  }

  /** Gives the account with this phone number (as stored) a platform role such as "super_admin". */
  grant_platform_role(phone: string, role: string): void {
    const code = `
      $db = new PDO('sqlite:' . getenv('DB_DATABASE'));
      $db->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
      $add = $db->prepare('INSERT INTO role_user (role_id, user_id) SELECT r.id, u.id FROM roles r, users u WHERE r.name = ? AND u.phone = ?');
      $add->execute([$argv[1], $argv[2]]);
      if ($add->rowCount() !== 1) { fwrite(STDERR, 'no such role or account'); exit(1); }
    `;
    const run = spawnSync(this.php, ['-r', code, role, phone], { cwd: this.api, env: this.env, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`granting ${role} failed: ${run.stdout}${run.stderr}`);
  }

  async stop(): Promise<void> {
    const child = this.process;
    this.process = null;
    if (child && child.exitCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    }
  }

  remove(): void {
    rmSync(this.root, { recursive: true, force: true });
  }
}
