export { POST_TYPES, posts_query, type Post, type PostType } from './api';
export { PostText } from './components/post-card';
