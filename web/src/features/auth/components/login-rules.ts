import { zodResolver } from '@hookform/resolvers/zod';
import { z } from 'zod';

export const login_schema = z.object({
  login: z.string().trim().min(3, 'validation.required'),
  password: z.string().min(1, 'validation.required'),
  remember: z.boolean(),
});
export type LoginValues = z.infer<typeof login_schema>;

export const login_resolver = zodResolver(login_schema);
