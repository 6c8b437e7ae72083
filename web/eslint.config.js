// Lint rules for the web application: typescript-eslint's recommended set and
// React's rules of hooks. Layout is Prettier's business; `npm run lint` runs both.
import Module from 'node:module';
import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';

// typescript-eslint parses with the TypeScript compiler's JavaScript API. The
// application compiles with TypeScript 7, whose package has no such API, so the
// parser is handed its own TypeScript 5 copy (typescript-eslint-api) whenever it
// asks for 'typescript'. Only this lint process sees the redirect.
const require = Module.createRequire(import.meta.url);
const typescript_api = require.resolve('typescript-eslint-api');
const resolve_filename = Module._resolveFilename;
Module._resolveFilename = function (request, ...rest) {
  return resolve_filename.call(this, request === 'typescript' ? typescript_api : request, ...rest);
};
const { default: tseslint } = await import('typescript-eslint');

// Our hooks are named use_something. The rule only knows useSomething, so it
// calls React's hooks inside ours misplaced; that one complaint is dropped for
// functions named use_..., every other finding of the rule stands.
const NOT_A_HOOK = /is called in function "use_[A-Za-z0-9_]*" that is neither a React function component nor a custom React Hook function/;
function with_snake_case_hooks(rule) {
  return {
    ...rule,
    create(context) {
      const report = (descriptor) => {
        if (typeof descriptor.message === 'string' && NOT_A_HOOK.test(descriptor.message)) return;
        context.report(descriptor);
      };
      return rule.create(Object.create(context, { report: { value: report } }));
    },
  };
}
const hooks = {
  rules: {
    'rules-of-hooks': with_snake_case_hooks(reactHooks.rules['rules-of-hooks']),
    'exhaustive-deps': reactHooks.rules['exhaustive-deps'],
  },
};

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'test-results/', 'public/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    plugins: { 'react-hooks': hooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // A leading underscore marks a value left unused on purpose (a field dropped by a rest pattern, a fake's ignored argument).
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrorsIgnorePattern: '^_', destructuredArrayIgnorePattern: '^_', ignoreRestSiblings: true },
      ],
      // Each catch states its fallback value, even where it repeats the initial one, and warm-up runs overwrite on purpose.
      'no-useless-assignment': 'off',
    },
  },
  {
    files: ['src/**'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['e2e/**', 'bench/**', 'scripts/**', '*.config.{ts,js}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['**/*.test.{ts,tsx}', '**/*.test-kit.{ts,tsx}', 'e2e/**'],
    rules: {
      // Fakes of browser objects hand themselves to the nested objects they return.
      '@typescript-eslint/no-this-alias': 'off',
      // Tests read the loosely typed answers they check.
      '@typescript-eslint/no-explicit-any': 'off',
    },
  },
);
